// Reads the shipped DLL as a file and checks what the script extender's
// loader and Windows see before any of its code runs: a 32-bit x86 DLL that
// depends on system DLLs only, exports the two loader entry points by their
// plain names, and carries a version resource naming the plugin. It also
// checks what keeps the DLL lean and reloadable: its size, no C++ exception
// support (no unwind frame names a personality routine) and no
// thread-local-storage index taken at load.
//
// Usage: dll_image_check <path to VelkoToolsPluginScript.dll>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/identity.h"

namespace {

constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kFileIsDll = 0x2000;
constexpr std::uint16_t kOptionalMagicPe32 = 0x010B;
constexpr std::uint32_t kExportDirectory = 0;
constexpr std::uint32_t kImportDirectory = 1;
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kResourceTypeVersion = 16;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

struct Malformed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Section {
    std::string name;  // at most 8 characters: a stripped image keeps no longer names
    std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

// The file's bytes with bounds-checked little-endian reads and RVA mapping.
class Image {
public:
    explicit Image(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
        if (U16(0) != 0x5A4D) throw Malformed("no MZ header");
        pe_ = U32(0x3C);
        if (U32(pe_) != 0x00004550) throw Malformed("no PE signature");
        const std::uint32_t coff = pe_ + 4;
        machine_ = U16(coff);
        characteristics_ = U16(coff + 18);
        optional_ = coff + 20;
        const std::uint32_t sectionTable = optional_ + U16(coff + 16);
        for (std::uint32_t i = 0, count = U16(coff + 2); i < count; ++i) {
            const std::uint32_t at = sectionTable + 40 * i;
            std::string name;
            for (std::uint32_t c = 0; c < 8 && U8(at + c) != 0; ++c) name.push_back(static_cast<char>(U8(at + c)));
            sections_.push_back({name, U32(at + 12), U32(at + 8), U32(at + 20), U32(at + 16)});
        }
    }

    std::uint16_t Machine() const { return machine_; }
    std::size_t FileSize() const { return bytes_.size(); }
    const std::vector<Section>& Sections() const { return sections_; }
    std::uint16_t Characteristics() const { return characteristics_; }
    std::uint16_t OptionalMagic() const { return U16(optional_); }

    // RVA and size of data directory `index`; a zero RVA means absent.
    std::pair<std::uint32_t, std::uint32_t> Directory(std::uint32_t index) const {
        if (index >= U32(optional_ + 92)) return {0, 0};
        const std::uint32_t at = optional_ + 96 + 8 * index;
        return {U32(at), U32(at + 4)};
    }

    std::uint32_t Offset(std::uint32_t rva) const {
        for (const Section& s : sections_) {
            const std::uint32_t extent = std::max(s.virtualSize, s.rawSize);
            if (rva >= s.virtualAddress && rva - s.virtualAddress < extent) {
                const std::uint32_t into = rva - s.virtualAddress;
                if (into >= s.rawSize) throw Malformed("RVA past the section's file data");
                return s.rawOffset + into;
            }
        }
        throw Malformed("RVA outside every section");
    }

    std::uint8_t U8(std::size_t at) const {
        Need(at, 1);
        return bytes_[at];
    }
    std::uint16_t U16(std::size_t at) const {
        Need(at, 2);
        return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
    }
    std::uint32_t U32(std::size_t at) const {
        return static_cast<std::uint32_t>(U16(at) | static_cast<std::uint32_t>(U16(at + 2)) << 16);
    }
    std::uint16_t RvaU16(std::uint32_t rva) const { return U16(Offset(rva)); }
    std::uint32_t RvaU32(std::uint32_t rva) const { return U32(Offset(rva)); }

    std::string RvaText(std::uint32_t rva) const {
        std::string text;
        for (std::size_t at = Offset(rva);; ++at) {
            Need(at, 1);
            if (bytes_[at] == 0) return text;
            text.push_back(static_cast<char>(bytes_[at]));
        }
    }

private:
    void Need(std::size_t at, std::size_t size) const {
        if (at > bytes_.size() || size > bytes_.size() - at) throw Malformed("read past the end of the file");
    }

    std::vector<std::uint8_t> bytes_;
    std::uint32_t pe_ = 0, optional_ = 0;
    std::uint16_t machine_ = 0, characteristics_ = 0;
    std::vector<Section> sections_;
};

std::string Lower(std::string text);

struct ImportedDll {
    std::string name;
    std::vector<std::string> functions;  // imported by name; ordinals as "#n"
};

std::vector<ImportedDll> Imports(const Image& image) {
    std::vector<ImportedDll> dlls;
    const auto [rva, size] = image.Directory(kImportDirectory);
    if (rva == 0) return dlls;
    // Descriptors of 20 bytes, ended by one whose fields are all zero.
    for (std::uint32_t at = rva;; at += 20) {
        const std::uint32_t lookup = image.RvaU32(at), nameRva = image.RvaU32(at + 12), bound = image.RvaU32(at + 16);
        if (nameRva == 0 && lookup == 0 && bound == 0) return dlls;
        ImportedDll dll{image.RvaText(nameRva), {}};
        // The lookup table: one word per function, a zero word ends it.
        for (std::uint32_t entry = lookup != 0 ? lookup : bound;; entry += 4) {
            const std::uint32_t word = image.RvaU32(entry);
            if (word == 0) break;
            dll.functions.push_back(word & 0x80000000u ? "#" + std::to_string(word & 0xFFFF)
                                                       : image.RvaText(word + 2));  // after the 2-byte hint
        }
        dlls.push_back(std::move(dll));
    }
}

std::vector<std::string> ImportedDlls(const Image& image) {
    std::vector<std::string> names;
    for (const ImportedDll& dll : Imports(image)) names.push_back(dll.name);
    return names;
}

bool ImportsFunction(const Image& image, const std::string& dllName, const std::string& function) {
    for (const ImportedDll& dll : Imports(image)) {
        if (Lower(dll.name) != Lower(dllName)) continue;
        if (std::find(dll.functions.begin(), dll.functions.end(), function) != dll.functions.end()) return true;
    }
    return false;
}

// The augmentation texts of the common information entries in the unwind
// frame section (".eh_frame", kept as ".eh_fram" in a stripped image). The
// C runtime's start-up objects carry plain frames ("zR"); C++ exception
// support adds a personality routine ("P") and per-function handler data
// ("L") to its entries.
std::vector<std::string> FrameAugmentations(const Image& image) {
    std::vector<std::string> augmentations;
    for (const Section& section : image.Sections()) {
        if (section.name.rfind(".eh_fram", 0) != 0) continue;
        const std::uint32_t size = std::min(section.virtualSize, section.rawSize);
        for (std::uint32_t at = 0; at + 4 <= size;) {
            const std::uint32_t length = image.RvaU32(section.virtualAddress + at);
            if (length == 0) break;  // the terminator
            if (length == 0xFFFFFFFFu || length > size - at - 4) throw Malformed("unwind frame record out of range");
            const std::uint32_t record = section.virtualAddress + at + 4;
            // A CIE has a zero id; then its version byte and augmentation text.
            if (length >= 5 && image.RvaU32(record) == 0) augmentations.push_back(image.RvaText(record + 5));
            at += 4 + length;
        }
    }
    return augmentations;
}

struct Exports {
    std::string dllName;
    std::vector<std::string> names;
};

Exports ExportedNames(const Image& image) {
    Exports exports;
    const auto [rva, size] = image.Directory(kExportDirectory);
    if (rva == 0) return exports;
    exports.dllName = image.RvaText(image.RvaU32(rva + 12));
    const std::uint32_t count = image.RvaU32(rva + 24);
    const std::uint32_t table = image.RvaU32(rva + 32);
    for (std::uint32_t i = 0; i < count; ++i) exports.names.push_back(image.RvaText(image.RvaU32(table + 4 * i)));
    return exports;
}

// One node of the version resource: a key, its value and its children.
struct VersionBlock {
    std::u16string key;
    std::uint16_t type = 0;  // 1: text value, 0: binary value
    std::uint32_t valueRva = 0;
    std::uint16_t valueLength = 0;
    std::u16string text;
    std::vector<VersionBlock> children;
};

std::uint32_t Align4(std::uint32_t rva) { return (rva + 3) & ~3u; }

std::u16string ReadText16(const Image& image, std::uint32_t& rva, std::uint32_t end) {
    std::u16string text;
    for (; rva + 2 <= end; rva += 2) {
        const char16_t c = image.RvaU16(rva);
        if (c == 0) {
            rva += 2;
            return text;
        }
        text.push_back(c);
    }
    throw Malformed("unterminated text in the version resource");
}

VersionBlock ReadVersionBlock(const Image& image, std::uint32_t rva, std::uint32_t limit, int depth = 0) {
    if (depth > 8) throw Malformed("version resource nested too deeply");
    VersionBlock block;
    const std::uint16_t length = image.RvaU16(rva);
    const std::uint32_t end = rva + length;
    if (length < 6 || end > limit) throw Malformed("version block length out of range");
    block.valueLength = image.RvaU16(rva + 2);
    block.type = image.RvaU16(rva + 4);
    std::uint32_t at = rva + 6;
    block.key = ReadText16(image, at, end);
    at = Align4(at);
    block.valueRva = at;
    if (block.valueLength != 0) {
        if (block.type == 1) {
            std::uint32_t textAt = at;
            block.text = ReadText16(image, textAt, end);
            at = textAt;
        } else {
            at += block.valueLength;
        }
    }
    for (at = Align4(at); at < end; ) {
        block.children.push_back(ReadVersionBlock(image, at, end, depth + 1));
        const std::uint16_t childLength = image.RvaU16(at);
        at = Align4(at + childLength);
    }
    return block;
}

// The first entry of a resource directory whose id matches (any id when
// `id` is empty); answers the entry's target, relative to the resource root.
std::optional<std::uint32_t> ResourceEntry(const Image& image, std::uint32_t root, std::uint32_t directory,
                                           std::optional<std::uint32_t> id) {
    const std::uint32_t count = image.RvaU16(root + directory + 12) + image.RvaU16(root + directory + 14);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t entry = root + directory + 16 + 8 * i;
        const std::uint32_t name = image.RvaU32(entry);
        if (!id || (!(name & 0x80000000u) && name == *id)) return image.RvaU32(entry + 4);
    }
    return std::nullopt;
}

std::optional<VersionBlock> VersionResource(const Image& image) {
    const auto [root, size] = image.Directory(kResourceDirectory);
    if (root == 0) return std::nullopt;
    // Type, then name, then language; the first two levels are directories.
    std::uint32_t node = 0;
    for (const std::optional<std::uint32_t> id : {std::optional<std::uint32_t>{kResourceTypeVersion},
                                                  std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{}}) {
        if (node != 0 && !(node & 0x80000000u)) throw Malformed("version resource tree too shallow");
        const auto next = ResourceEntry(image, root, node & 0x7FFFFFFFu, id);
        if (!next) return std::nullopt;
        node = *next;
    }
    if (node & 0x80000000u) throw Malformed("version resource tree too deep");
    const std::uint32_t dataRva = image.RvaU32(root + node);
    const std::uint32_t dataSize = image.RvaU32(root + node + 4);
    return ReadVersionBlock(image, dataRva, dataRva + dataSize);
}

const VersionBlock* Child(const VersionBlock& block, const std::u16string& key) {
    for (const VersionBlock& child : block.children)
        if (child.key == key) return &child;
    return nullptr;
}

// The value of `name` in the first string table of StringFileInfo.
std::optional<std::u16string> VersionString(const VersionBlock& root, const std::u16string& name) {
    const VersionBlock* info = Child(root, u"StringFileInfo");
    if (!info || info->children.empty()) return std::nullopt;
    const VersionBlock* entry = Child(info->children.front(), name);
    if (!entry) return std::nullopt;
    return entry->text;
}

std::string Narrow(const std::u16string& text) {
    std::string narrow;
    for (char16_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return narrow;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Join(const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items) joined += (joined.empty() ? "" : ", ") + item;
    return "[" + joined + "]";
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

int failures = 0;

void Check(bool ok, const std::string& what, const std::string& found) {
    std::printf("%s %s (found %s)\n", ok ? "ok  " : "FAIL", what.c_str(), found.c_str());
    if (!ok) ++failures;
}

// The DLL's size as measured (docs/measurements.md): what a change adds to
// it shows here first.
constexpr std::size_t kMaxFileSize = 40960;

void CheckImage(const Image& image) {
    Check(image.Machine() == kMachineI386, "machine is i386", Hex(image.Machine()));
    Check(image.FileSize() <= kMaxFileSize, "at most " + std::to_string(kMaxFileSize) + " bytes",
          std::to_string(image.FileSize()) + " bytes");
    Check(image.OptionalMagic() == kOptionalMagicPe32, "optional header is PE32", Hex(image.OptionalMagic()));
    Check((image.Characteristics() & kFileIsDll) != 0, "image is a DLL", Hex(image.Characteristics()));

    // Anything beyond the system DLLs (libstdc++, libgcc, winpthread) is not
    // installed beside the game.
    const std::vector<std::string> imports = ImportedDlls(image);
    const std::set<std::string> allowed{"kernel32.dll", "msvcrt.dll"};
    const bool onlySystem = std::all_of(imports.begin(), imports.end(),
                                        [&](const std::string& name) { return allowed.count(Lower(name)) == 1; });
    Check(!imports.empty() && onlySystem, "imports only KERNEL32.dll and msvcrt.dll", Join(imports));

    // The static thread runtime of the C++ library takes a thread-local-storage
    // index at every load and never gives it back, so a host that reloads the
    // DLL runs out of them. Without that runtime nothing asks for one.
    const bool allocatesTls = ImportsFunction(image, "KERNEL32.dll", "TlsAlloc");
    Check(!allocatesTls, "imports no TlsAlloc (no thread-local-storage index taken per load)",
          allocatesTls ? std::string("TlsAlloc") + (ImportsFunction(image, "KERNEL32.dll", "TlsFree") ? " and TlsFree" : "")
                       : "none");

    // C++ exception support (its unwinder, personality routine and handler
    // tables) stays out of the DLL: no unwind frame names a personality routine.
    const std::vector<std::string> augmentations = FrameAugmentations(image);
    const bool withPersonality = std::any_of(augmentations.begin(), augmentations.end(),
                                             [](const std::string& a) { return a.find('P') != std::string::npos; });
    std::vector<std::string> kinds = augmentations;
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    Check(!withPersonality, "no unwind frame with a personality routine (no C++ exception support)",
          std::to_string(augmentations.size()) + " frame entries " + Join(kinds));

    // The loader finds the entry points by these undecorated names.
    const Exports exports = ExportedNames(image);
    std::vector<std::string> sorted = exports.names;
    std::sort(sorted.begin(), sorted.end());
    Check(sorted == std::vector<std::string>{"SKSEPlugin_Load", "SKSEPlugin_Query"},
          "exports exactly SKSEPlugin_Query and SKSEPlugin_Load", Join(exports.names));
    const std::string dllName = std::string(kPluginName) + ".dll";
    Check(Lower(exports.dllName) == Lower(dllName), "export directory names " + dllName, exports.dllName);

    const std::optional<VersionBlock> version = VersionResource(image);
    Check(version.has_value(), "has a version resource", version ? "one" : "none");
    if (!version) return;
    Check(version->key == u"VS_VERSION_INFO", "version resource key is VS_VERSION_INFO", Narrow(version->key));
    Check(version->valueLength >= 52, "version resource holds VS_FIXEDFILEINFO", std::to_string(version->valueLength));
    if (version->valueLength >= 52) {
        const std::uint32_t at = version->valueRva;
        Check(image.RvaU32(at) == kFixedFileInfoSignature, "VS_FIXEDFILEINFO signature", Hex(image.RvaU32(at)));
        const std::uint32_t wantMajor = kPluginVersion << 16;
        const struct { const char* name; std::uint32_t offset; } versions[] = {{"FileVersion", 8}, {"ProductVersion", 16}};
        for (const auto& v : versions) {
            const std::uint32_t ms = image.RvaU32(at + v.offset), ls = image.RvaU32(at + v.offset + 4);
            Check(ms == wantMajor && ls == 0, std::string("fixed ") + v.name + " is " + std::to_string(kPluginVersion) + ".0.0.0",
                  std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
                      std::to_string(ls & 0xFFFF));
        }
    }
    const std::optional<std::u16string> product = VersionString(*version, u"ProductName");
    Check(product && Narrow(*product) == kPluginName, std::string("ProductName is ") + kPluginName,
          product ? "\"" + Narrow(*product) + "\"" : "none");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s VelkoToolsPluginScript.dll\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "FAIL cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    try {
        CheckImage(Image(std::move(bytes)));
    } catch (const Malformed& error) {
        std::printf("FAIL malformed image: %s\n", error.what());
        ++failures;
    }
    std::printf("%d check(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}
