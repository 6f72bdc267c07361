// OFX discovery exports: written with the entry.
