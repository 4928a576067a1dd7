// Reading a PE image's headers, its section table and its version resource.
#include "doctor/pe_file.h"

#include <stdexcept>
#include <vector>

namespace doctor {

namespace {

constexpr std::uint16_t kMachineX86 = 0x014C;
constexpr std::uint16_t kMachineX64 = 0x8664;
constexpr std::uint16_t kImageIsDll = 0x2000;
constexpr std::uint16_t kMagicPe32 = 0x010B;
constexpr std::uint16_t kMagicPe32Plus = 0x020B;
// The index of the resource entry among the optional header's data directories, counted from 0; a
// header must therefore declare at least three directories to have it.
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kResourceTypeVersion = 16;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
// Set in an entry's offset word when it leads to another directory rather than to a data entry.
// The other bits are an offset from the start of the resource tree.
constexpr std::uint32_t kSubdirectory = 0x80000000;
// A resource tree deeper or wider than this is not one a compiler writes.
constexpr std::uint32_t kMostEntries = 4096;

// Thrown by the helpers below and caught in ReadPe, which copies the message into
// PeFacts::problem. The messages are worded to follow the file's name, as in "it is empty".
struct Unreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// AddSection's caller fills this by position, so the order of the fields matters: the table itself
// stores the size before the address in both pairs.
struct Section {
    std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

// Holds a reference to the file, which must stay open and outlive the image. The sections must be
// added before Offset is called.
class Image {
public:
    explicit Image(const InputFile& file) : file_(file) {}

    // Little-endian, whatever the processor: the bytes 4D 5A give 0x5A4D.
    std::uint16_t U16(std::uint64_t at) const {
        const auto b = Bytes(at, 2);
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }
    std::uint32_t U32(std::uint64_t at) const {
        const auto b = Bytes(at, 4);
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    // Returns exactly `count` bytes or throws. U16 and U32 read through here, so an offset taken
    // from a damaged header ends as a message and not as a short buffer.
    std::vector<std::uint8_t> Bytes(std::uint64_t at, std::size_t count) const {
        auto bytes = file_.Read(at, count);
        if (bytes.size() != count)
            throw Unreadable("it ends at byte " + std::to_string(file_.Size()) +
                             ", inside its headers or resources: the file is cut short");
        return bytes;
    }

    void AddSection(Section s) { sections_.push_back(s); }
    // The file offset of an address of the loaded image.
    std::uint64_t Offset(std::uint32_t rva) const {
        for (const Section& s : sections_) {
            // The first comparison keeps the unsigned subtraction from wrapping. For a section at
            // address 0x3000 with raw offset 0x1200, the address 0x3010 becomes file offset
            // 0x1210. The result can still lie past the end of the file; Bytes finds that out.
            if (rva >= s.virtualAddress && rva - s.virtualAddress < (s.rawSize > s.virtualSize ? s.rawSize : s.virtualSize))
                return static_cast<std::uint64_t>(s.rawOffset) + (rva - s.virtualAddress);
        }
        throw Unreadable("its resources point outside every section");
    }

private:
    const InputFile& file_;
    std::vector<Section> sections_;
};

// The first entry of a resource directory whose id is `id` (any entry when
// `id` is 0), as its offset word; 0 when none.
std::uint32_t FindEntry(const Image& image, std::uint64_t resources, std::uint32_t directory, std::uint32_t id) {
    const std::uint64_t at = resources + directory;
    // A directory has a 16-byte header ending in two counts, of named entries and of entries with
    // an id. The 8-byte entries follow, each a name or id word and then an offset word.
    const std::uint32_t count = image.U16(at + 12) + image.U16(at + 14);
    // The two counts could add up to 131070, and each entry costs separate file reads, so the
    // limit also bounds the work.
    if (count > kMostEntries) throw Unreadable("its resource directory is malformed");
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = at + 16 + 8 * static_cast<std::uint64_t>(i);
        const std::uint32_t name = image.U32(entry);
        if (id == 0 || name == id) return image.U32(entry + 4);
    }
    return 0;
}

// Returns with hasVersion still false when there is no version resource, which is no error; a
// broken one throws.
void ReadVersion(const Image& image, std::uint32_t resourceRva, PeFacts& facts) {
    const std::uint64_t resources = image.Offset(resourceRva);
    std::uint32_t next = FindEntry(image, resources, 0, kResourceTypeVersion);
    // Type, then name, then language: two subdirectories, then the data entry.
    for (int level = 0; level < 2 && next != 0; ++level) {
        if (!(next & kSubdirectory)) throw Unreadable("its version resource is malformed");
        next = FindEntry(image, resources, next & ~kSubdirectory, 0);
    }
    if (next == 0) return;
    if (next & kSubdirectory) throw Unreadable("its version resource is malformed");
    // `next` counts from the start of the resource tree, but the address stored in the data entry
    // is one of the loaded image, so it goes through Offset again.
    const std::uint32_t dataRva = image.U32(resources + next);
    const std::uint32_t dataSize = image.U32(resources + next + 4);
    // VS_VERSIONINFO: three words, the key "VS_VERSION_INFO" and its
    // terminator in UTF-16, padding to a 4-byte boundary, then the fixed info.
    constexpr std::uint32_t kFixedAt = 40;
    // The last field read below ends 16 bytes into the fixed info, so at least 56 bytes are
    // needed.
    if (dataSize < kFixedAt + 16) throw Unreadable("its version resource is too short");
    const std::uint64_t data = image.Offset(dataRva);
    if (image.U16(data + 2) < 52 || image.U32(data + kFixedAt) != kFixedFileInfoSignature)
        throw Unreadable("its version resource holds no fixed file information");
    // Each word packs two numbers, the higher half first: 0x00010009 and 0x00200000 give 1.9.32.0.
    const std::uint32_t ms = image.U32(data + kFixedAt + 8);
    const std::uint32_t ls = image.U32(data + kFixedAt + 12);
    facts.fileVersion = {static_cast<std::uint16_t>(ms >> 16), static_cast<std::uint16_t>(ms),
                         static_cast<std::uint16_t>(ls >> 16), static_cast<std::uint16_t>(ls)};
    facts.hasVersion = true;
}

}  // namespace

// Failures to read the image come back as `problem`, not as an exception. The machine and DLL
// fields may already be filled when a later step fails, so check `readable` first.
PeFacts ReadPe(const InputFile& file) {
    PeFacts facts;
    try {
        Image image(file);
        // The size is tested first, so that a tiny file is called no program instead of one cut
        // short. The word at 0x3C is the last of the 0x40 bytes asked for.
        if (file.Size() < 0x40 || image.U16(0) != 0x5A4D)
            throw Unreadable(file.Size() == 0 ? "it is empty (0 bytes)" : "it is not a Windows program or DLL (no MZ header)");
        const std::uint32_t pe = image.U32(0x3C);
        if (image.U32(pe) != 0x00004550) throw Unreadable("it is not a Windows program or DLL (no PE header)");
        // Widened to 64 bits before adding, so that a huge header offset cannot wrap round to the
        // start of the file.
        const std::uint64_t coff = static_cast<std::uint64_t>(pe) + 4;
        facts.machine = image.U16(coff);
        facts.is32Bit = facts.machine == kMachineX86;
        facts.is64Bit = facts.machine == kMachineX64;
        facts.isDll = (image.U16(coff + 18) & kImageIsDll) != 0;
        const std::uint64_t optional = coff + 20;
        const std::uint16_t optionalSize = image.U16(coff + 16);
        const std::uint16_t sections = image.U16(coff + 2);
        // The optional header's size is taken from the file, since it differs between images; the
        // section table starts right after it.
        const std::uint64_t sectionTable = optional + optionalSize;
        for (std::uint32_t i = 0; i < sections; ++i) {
            const std::uint64_t at = sectionTable + 40 * static_cast<std::uint64_t>(i);
            image.AddSection({image.U32(at + 12), image.U32(at + 8), image.U32(at + 20), image.U32(at + 16)});
        }
        const std::uint16_t magic = image.U16(optional);
        if (magic != kMagicPe32 && magic != kMagicPe32Plus) throw Unreadable("its optional header is malformed");
        // The directories start later in PE32+, whose header has wider fields. Their count is the
        // 4-byte word just before them.
        const std::uint64_t directories = optional + (magic == kMagicPe32 ? 96 : 112);
        const std::uint32_t directoryCount = image.U32(directories - 4);
        // The first three directories must fit in the optional header, or section table bytes
        // would be read as the resource entry. For PE32 that takes 96 + 24 = 120 bytes.
        if (directoryCount > kResourceDirectory && directories + 8 * (kResourceDirectory + 1) > sectionTable)
            throw Unreadable("its optional header is malformed");
        if (directoryCount > kResourceDirectory) {
            const std::uint32_t resourceRva = image.U32(directories + 8 * kResourceDirectory);
            if (resourceRva != 0) ReadVersion(image, resourceRva, facts);
        }
        // Reached only when nothing above threw; an image without resources is readable too, just
        // without a version.
        facts.readable = true;
    } catch (const Unreadable& e) {
        facts.readable = false;
        facts.problem = e.what();
    }
    return facts;
}

std::string VersionText(const std::array<std::uint16_t, 4>& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

}  // namespace doctor
