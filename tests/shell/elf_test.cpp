// What the bundle shows the dynamic loader: exactly two exported functions, only the run-time
// libraries, no GNU_UNIQUE symbols and no text relocations. Read from the ELF file itself.
#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Reads a shared library's dynamic symbols and dynamic section straight from its bytes and checks
// the result with gtest. The ElfFile constructor loads the whole file and copies its section
// headers. facts() then walks those headers and lets symbols() and dynamic() fill one
// DynamicFacts, returned by value, so the tests can drop the reader at once. Unreadable or
// malformed input surfaces as an exception, which gtest reports as a failed test.
struct DynamicFacts {
    std::set<std::string> exports; // defined global or weak dynamic symbols
    std::vector<std::string> needed;
    std::vector<std::string> unique; // STB_GNU_UNIQUE symbols, defined or not
    std::set<std::string> undefined; // dynamic symbols taken from other libraries
    bool textRelocations = false;
};

class ElfFile {
public:
    explicit ElfFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + path);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Read before the magic is checked, so a file shorter than one ELF header throws as
        // truncated instead.
        const auto header = read<Elf64_Ehdr>(0);
        if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
            header.e_ident[EI_CLASS] != ELFCLASS64)
            throw std::runtime_error(path + " is not a 64-bit ELF file");
        // The stride comes from the header, not from sizeof: with e_shoff 1000 and e_shentsize 64,
        // section 2 is read at 1128.
        for (std::size_t i = 0; i < header.e_shnum; ++i)
            sections_.push_back(read<Elf64_Shdr>(header.e_shoff + i * header.e_shentsize));
    }

    DynamicFacts facts() const {
        DynamicFacts f;
        for (const Elf64_Shdr& s : sections_) {
            if (s.sh_type == SHT_DYNSYM) symbols(s, f);
            if (s.sh_type == SHT_DYNAMIC) dynamic(s, f);
        }
        return f;
    }

private:
    template <class T>
    T read(std::size_t offset) const {
        if (offset + sizeof(T) > bytes_.size()) throw std::runtime_error("truncated ELF file");
        T value;
        // Copied rather than cast, since an offset in the byte buffer need not be aligned for T; T
        // must therefore be trivially copyable.
        std::memcpy(&value, bytes_.data() + offset, sizeof(T));
        return value;
    }

    // `at` counts from the start of the string table, not of the file, and the name runs to the
    // next zero byte.
    std::string text(const Elf64_Shdr& table, std::size_t at) const {
        const std::size_t offset = table.sh_offset + at;
        if (at >= table.sh_size || offset >= bytes_.size()) throw std::runtime_error("bad name");
        return std::string(bytes_.data() + offset);
    }

    void symbols(const Elf64_Shdr& s, DynamicFacts& f) const {
        // For a dynamic symbol table, sh_link is the section index of its string table; at()
        // throws on an index out of range.
        const Elf64_Shdr& names = sections_.at(s.sh_link);
        // Entry 0 is the reserved null symbol, so a table of 48 bytes (two 24-byte entries) yields
        // one symbol.
        for (std::size_t i = 1; i < s.sh_size / sizeof(Elf64_Sym); ++i) {
            const auto sym = read<Elf64_Sym>(s.sh_offset + i * sizeof(Elf64_Sym));
            const unsigned bind = ELF64_ST_BIND(sym.st_info);
            const std::string name = text(names, sym.st_name);
            // Not exclusive with the tests below: a defined unique symbol also lands in `exports`,
            // an undefined one also in `undefined`. Defined local symbols are recorded nowhere.
            if (bind == STB_GNU_UNIQUE) f.unique.push_back(name);
            if (sym.st_shndx == SHN_UNDEF) f.undefined.insert(name);
            if (sym.st_shndx != SHN_UNDEF &&
                (bind == STB_GLOBAL || bind == STB_WEAK || bind == STB_GNU_UNIQUE))
                f.exports.insert(name);
        }
    }

    void dynamic(const Elf64_Shdr& s, DynamicFacts& f) const {
        const Elf64_Shdr& names = sections_.at(s.sh_link);
        for (std::size_t i = 0; i < s.sh_size / sizeof(Elf64_Dyn); ++i) {
            const auto entry = read<Elf64_Dyn>(s.sh_offset + i * sizeof(Elf64_Dyn));
            // DT_NULL ends the array; entries after it in the section are padding.
            if (entry.d_tag == DT_NULL) break;
            if (entry.d_tag == DT_NEEDED) f.needed.push_back(text(names, entry.d_un.d_val));
            // A linker can mark text relocations by this tag or by a bit in DT_FLAGS, so either
            // one sets the fact.
            if (entry.d_tag == DT_TEXTREL) f.textRelocations = true;
            if (entry.d_tag == DT_FLAGS && (entry.d_un.d_val & DF_TEXTREL))
                f.textRelocations = true;
        }
    }

    std::vector<char> bytes_;
    std::vector<Elf64_Shdr> sections_;
};

// The run-time libraries the bundle may need; a sanitizer build also needs its runtime.
bool allowedLibrary(const std::string& name) {
    static const std::set<std::string> runtime = {"libc.so.6", "libm.so.6", "libstdc++.so.6",
                                                  "libgcc_s.so.1"};
    if (runtime.count(name)) return true;
    const std::string sanitizer = CORVANE_SANITIZER;
    // True only for a match at position 0, so any version suffix passes: "libasan.so.8" matches
    // "libasan.so.".
    auto is = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    if (sanitizer == "address") return is("libasan.so.") || is("libubsan.so.");
    if (sanitizer == "thread") return is("libtsan.so.");
    return false;
}

// Gives the path of the first loaded object whose path contains `part`, or an empty string when
// none does.
std::string loadedLibrary(const char* part) {
    struct Search {
        const char* part;
        std::string found;
    } search{part, {}};
    // The C callback cannot capture, so `search` carries the wanted part in and the found path out
    // through the data pointer.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, s->part)) {
                s->found = info->dlpi_name;
                // A nonzero return stops the iteration, which keeps the first match.
                return 1;
            }
            return 0;
        },
        &search);
    return search.found;
}

TEST(BundleElf, ExportsExactlyTheTwoDiscoveryFunctions) {
    const DynamicFacts f = ElfFile(CORVANE_BUNDLE_PATH).facts();
    // Comparing whole sets fails on a missing function as well as on an extra one.
    EXPECT_EQ(f.exports, (std::set<std::string>{"OfxGetNumberOfPlugins", "OfxGetPlugin"}));
}

TEST(BundleElf, NeedsOnlyTheRunTimeLibraries) {
    const DynamicFacts f = ElfFile(CORVANE_BUNDLE_PATH).facts();
    // Without this, an empty list would let the loop below pass without checking anything.
    EXPECT_FALSE(f.needed.empty());
    for (const std::string& library : f.needed)
        EXPECT_TRUE(allowedLibrary(library)) << library;
}

// libm's elementary functions give other bits than other platforms' C runtimes; pixel code takes
// only exactly rounded operations (sqrt, ceil, round, ldexp, ilogb...) from it.
TEST(BundleElf, TakesNoElementaryFunctionFromLibm) {
    const DynamicFacts f = ElfFile(CORVANE_BUNDLE_PATH).facts();
    // The exact operations it does take are seen, so the search would find the others.
    EXPECT_TRUE(f.undefined.count("sqrt"));
    // Names are compared whole; .dynsym holds them without their version, which ELF keeps in
    // separate sections.
    for (const char* name :
         {"exp",   "expf",  "exp2",   "exp2f",   "expm1", "log",   "logf",   "log2",  "log2f",
          "log10", "log1p", "pow",    "powf",    "cbrt",  "cbrtf", "sin",    "sinf",  "cos",
          "cosf",  "tan",   "sincos", "sincosf", "atan",  "atan2", "atan2f", "asin",  "acos",
          "tanh",  "erf",   "erff",   "erfc",    "erfcf", "hypot", "tgamma", "lgamma"})
        EXPECT_FALSE(f.undefined.count(name)) << name;
}

TEST(BundleElf, HasNoUniqueSymbolsAndNoTextRelocations) {
    const DynamicFacts f = ElfFile(CORVANE_BUNDLE_PATH).facts();
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(f.unique.empty()) << f.unique.front();
    EXPECT_FALSE(f.textRelocations);
}

// The reader itself sees what it is meant to see in libraries that do have it.
TEST(BundleElf, TheReaderFindsExportsAndNeedsElsewhere) {
    const std::string libstdcxx = loadedLibrary("libstdc++");
    ASSERT_FALSE(libstdcxx.empty());
    const DynamicFacts f = ElfFile(libstdcxx).facts();
    EXPECT_GT(f.exports.size(), 1000u);
    // The mangled name of std::terminate().
    EXPECT_TRUE(f.exports.count("_ZSt9terminatev"));
    EXPECT_NE(std::find(f.needed.begin(), f.needed.end(), "libc.so.6"), f.needed.end());
    // Neither name matches a sanitizer prefix, so both are refused in every build; the second
    // shows that run-time names must match in full.
    EXPECT_FALSE(allowedLibrary("libz.so.1"));
    EXPECT_FALSE(allowedLibrary("libc.so.6x"));
}

} // namespace
