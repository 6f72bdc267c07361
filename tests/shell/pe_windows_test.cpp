// What the Win64 bundle shows the Windows loader, read from the PE file itself: exactly the two
// discovery functions exported, only Windows' own DLLs imported (the C++ library, libgcc and
// winpthreads are linked in), and none of the C runtime's elementary functions linked in or
// imported, whose results differ from other platforms'.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Reads a PE file from disk and reduces it to three sets of names, which the tests compare with
// what the bundle may export, import and contain. The PeFile constructor checks the headers and
// collects the section table; facts() then walks the export directory, the import directory and
// the COFF symbol table. The directories give addresses as they would be in memory, so they pass
// through offsetOf, which depends on the sections already being read. The symbol table is located
// by file offset and needs no such step.
struct PeFacts {
    std::set<std::string> exports;
    std::map<std::string, std::set<std::string>> imports; // DLL name (lower case): functions
    std::set<std::string> functions;                      // defined external COFF functions
};

class PeFile {
public:
    explicit PeFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + path);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const auto dos = read<IMAGE_DOS_HEADER>(0);
        if (dos.e_magic != IMAGE_DOS_SIGNATURE) throw std::runtime_error(path + ": no MZ header");
        nt_ = read<IMAGE_NT_HEADERS64>(static_cast<std::size_t>(dos.e_lfanew));
        // The 32-bit format lays out its optional header differently, so reading one through the
        // 64-bit structure would give wrong directories.
        if (nt_.Signature != IMAGE_NT_SIGNATURE ||
            nt_.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
            throw std::runtime_error(path + " is not a PE32+ file");
        // The section table follows the optional header, whose length is taken from the file
        // header rather than from sizeof, since it is the file that decides it.
        const std::size_t first = static_cast<std::size_t>(dos.e_lfanew) + sizeof(DWORD) +
                                  sizeof(IMAGE_FILE_HEADER) + nt_.FileHeader.SizeOfOptionalHeader;
        for (std::size_t i = 0; i < nt_.FileHeader.NumberOfSections; ++i)
            sections_.push_back(
                read<IMAGE_SECTION_HEADER>(first + i * sizeof(IMAGE_SECTION_HEADER)));
    }

    PeFacts facts() const {
        PeFacts f;
        exports(f);
        imports(f);
        symbols(f);
        return f;
    }

private:
    template <class T>
    T read(std::size_t offset) const {
        // Copying out with memcpy lets a structure start at any offset, aligned or not.
        if (offset + sizeof(T) > bytes_.size()) throw std::runtime_error("truncated PE file");
        T value;
        std::memcpy(&value, bytes_.data() + offset, sizeof(T));
        return value;
    }
    // Turns an address relative to the loaded image into a file offset through the section that
    // holds it. With a section at 0x3000 whose data starts at 0x1a00 in the file, 0x3040 becomes
    // 0x1a40.
    std::size_t offsetOf(DWORD rva) const {
        for (const IMAGE_SECTION_HEADER& s : sections_)
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.Misc.VirtualSize)
                return rva - s.VirtualAddress + s.PointerToRawData;
        throw std::runtime_error("an address outside every section");
    }
    std::string text(std::size_t offset) const {
        if (offset >= bytes_.size()) throw std::runtime_error("bad name");
        const char* start = bytes_.data() + offset;
        // The length is bounded by the bytes left, so a name without a terminator ends with the
        // file.
        return std::string(start, strnlen(start, bytes_.size() - offset));
    }
    const IMAGE_DATA_DIRECTORY& directory(int index) const {
        return nt_.OptionalHeader.DataDirectory[index];
    }

    void exports(PeFacts& f) const {
        const IMAGE_DATA_DIRECTORY& d = directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
        if (d.Size == 0) return;
        const auto table = read<IMAGE_EXPORT_DIRECTORY>(offsetOf(d.VirtualAddress));
        // The marker is no real export name, so it makes the exact comparison of exports fail when
        // some function has no name.
        if (table.NumberOfFunctions != table.NumberOfNames)
            f.exports.insert("(functions exported by ordinal only)");
        for (DWORD i = 0; i < table.NumberOfNames; ++i) {
            // Two conversions are needed: AddressOfNames leads to an array of addresses, and each
            // of those leads to the text.
            const auto name = read<DWORD>(offsetOf(table.AddressOfNames) + i * sizeof(DWORD));
            f.exports.insert(text(offsetOf(name)));
        }
    }

    void imports(PeFacts& f) const {
        const IMAGE_DATA_DIRECTORY& d = directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
        if (d.Size == 0) return;
        // The array carries no count; a descriptor with a zero Name ends it.
        for (std::size_t at = offsetOf(d.VirtualAddress);; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            const auto entry = read<IMAGE_IMPORT_DESCRIPTOR>(at);
            if (entry.Name == 0) break;
            std::string dll = text(offsetOf(entry.Name));
            // Linkers write DLL names in varying case, so KERNEL32.dll must be folded to match the
            // lower-case names in the tests. The unsigned char parameter keeps tolower away from
            // negative values.
            std::transform(dll.begin(), dll.end(), dll.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // Indexing creates the entry at once, so a DLL is listed even if no function follows.
            std::set<std::string>& functions = f.imports[dll];
            const DWORD thunks =
                entry.OriginalFirstThunk ? entry.OriginalFirstThunk : entry.FirstThunk;
            for (std::size_t t = offsetOf(thunks);; t += sizeof(ULONGLONG)) {
                const auto thunk = read<ULONGLONG>(t);
                if (thunk == 0) break;
                // The top bit marks an import by number, held in the low 16 bits:
                // 0x8000000000000010 is stored as "#16". Otherwise the value is the address of a
                // two-byte hint followed by the name, hence the skip of a WORD.
                if (thunk & IMAGE_ORDINAL_FLAG64)
                    functions.insert(std::string("#").append(std::to_string(thunk & 0xffff)));
                else
                    functions.insert(text(offsetOf(static_cast<DWORD>(thunk)) + sizeof(WORD)));
            }
        }
    }

    // The COFF symbol table the linker leaves in an unstripped image.
    void symbols(PeFacts& f) const {
        const std::size_t table = nt_.FileHeader.PointerToSymbolTable;
        const std::size_t count = nt_.FileHeader.NumberOfSymbols;
        if (table == 0) return;
        // The string table starts right after the last symbol record. Ten records of 18 bytes from
        // 0x2000 put it at 0x20b4, and long names are offsets from there.
        const std::size_t strings = table + count * IMAGE_SIZEOF_SYMBOL;
        for (std::size_t i = 0; i < count; ++i) {
            IMAGE_SYMBOL s;
            const std::size_t at = table + i * IMAGE_SIZEOF_SYMBOL;
            if (at + IMAGE_SIZEOF_SYMBOL > bytes_.size())
                throw std::runtime_error("truncated symbols");
            std::memcpy(&s, bytes_.data() + at, IMAGE_SIZEOF_SYMBOL);
            // A positive section number means the function is defined in this image; undefined
            // ones have 0. Static functions are left out by the storage class.
            const bool function =
                ISFCN(s.Type) && s.SectionNumber > 0 && s.StorageClass == IMAGE_SYM_CLASS_EXTERNAL;
            if (function) {
                // Names of up to eight bytes sit in the record itself, with no terminator when all
                // eight are used. A zero Short means the name is in the string table instead.
                std::string name =
                    s.N.Name.Short != 0
                        ? std::string(reinterpret_cast<const char*>(s.N.ShortName),
                                      strnlen(reinterpret_cast<const char*>(s.N.ShortName), 8))
                        : text(strings + s.N.Name.Long);
                f.functions.insert(name);
            }
            // Auxiliary records take up slots in the same table and are no symbols. After a symbol
            // at 5 with one auxiliary record, the loop goes on at 7.
            i += s.NumberOfAuxSymbols;
        }
    }

    std::vector<char> bytes_;
    IMAGE_NT_HEADERS64 nt_{};
    std::vector<IMAGE_SECTION_HEADER> sections_;
};

// The C runtime's elementary functions; only exactly rounded operations (sqrt, floor, ceil,
// round, ldexp, ilogb...) may be used by pixel code.
const std::set<std::string> elementary = {
    "exp",   "expf",   "exp2",  "exp2f",  "expm1",  "expm1f",  "log",  "logf",  "log2",  "log2f",
    "log10", "log10f", "log1p", "log1pf", "pow",    "powf",    "cbrt", "cbrtf", "sin",   "sinf",
    "cos",   "cosf",   "tan",   "tanf",   "sincos", "sincosf", "atan", "atanf", "atan2", "atan2f",
    "asin",  "asinf",  "acos",  "acosf",  "sinh",   "cosh",    "tanh", "tanhf", "erf",   "erff",
    "erfc",  "erfcf",  "hypot", "hypotf", "tgamma", "lgamma"};

TEST(BundlePe, ExportsExactlyTheTwoDiscoveryFunctions) {
    const PeFacts f = PeFile(CORVANE_BUNDLE_PATH).facts();
    EXPECT_EQ(f.exports, (std::set<std::string>{"OfxGetNumberOfPlugins", "OfxGetPlugin"}));
}

TEST(BundlePe, ImportsOnlyWindowsOwnDlls) {
    const PeFacts f = PeFile(CORVANE_BUNDLE_PATH).facts();
    const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll", "advapi32.dll"};
    // An empty import map would pass the loop below without checking anything; this rules that
    // out.
    EXPECT_TRUE(f.imports.count("kernel32.dll"));
    for (const auto& [dll, functions] : f.imports)
        EXPECT_TRUE(system.count(dll)) << dll << " is not one of Windows' own DLLs";
}

TEST(BundlePe, HasNoElementaryFunctionOfTheCRuntime) {
    const PeFacts f = PeFile(CORVANE_BUNDLE_PATH).facts();
    ASSERT_GT(f.functions.size(), 100u) << "the bundle carries no symbol table";
    // The linked-in exact operations are seen, so the search would find the others.
    EXPECT_TRUE(f.functions.count("sqrt"));
    for (const std::string& name : elementary) {
        EXPECT_FALSE(f.functions.count(name)) << name << " is linked into the bundle";
        for (const auto& [dll, functions] : f.imports)
            EXPECT_FALSE(functions.count(name)) << name << " is imported from " << dll;
    }
}

// The reader finds what a system DLL does have.
TEST(BundlePe, TheReaderFindsExportsAndImportsOfASystemDll) {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    ASSERT_GT(length, 0u);
    // One UTF-16 unit takes at most three bytes in UTF-8.
    char path[MAX_PATH * 3];
    ASSERT_GT(WideCharToMultiByte(CP_UTF8, 0, folder, -1, path, sizeof path, nullptr, nullptr), 0);
    const PeFacts f = PeFile(std::string(path).append("\\advapi32.dll")).facts();
    EXPECT_TRUE(f.exports.count("OpenProcessToken"));
    EXPECT_FALSE(f.imports.empty());
}

} // namespace
