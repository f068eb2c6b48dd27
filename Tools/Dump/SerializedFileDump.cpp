/*
 * Opens a data file with the engine's reader and builds its description in one string. For each
 * object a temporary instance of its class yields a type tree, and FieldPrinter walks the object's
 * bytes along that tree; if the walk doesn't end exactly at the last byte, a second tree is made
 * from an instance that has read those bytes. A file that the normal open refuses is opened again
 * for inspection and shows its metadata only. Reader messages gather in one list shared by the
 * whole process, filled through a log observer that is set just for the time of a dump, so dumps
 * have to run one at a time.
 */
#include "Tools/Dump/SerializedFileDump.h"
#include <cinttypes>
#include <cstring>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Serialize/FileCache.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The limit shortens only what is printed in hex. Callers still step over the full count, and
// quoted strings aren't cut.
const size_t kMaxShownBytes = 64;

// Pairs are separated by single spaces with none in front. A count of 70 gives 64 pairs and then "
// ...", and a count of 0 adds nothing.
void AppendHex(std::string& out, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count && i < kMaxShownBytes; ++i)
        out += FormatString("%s%02x", i == 0 ? "" : " ", bytes[i]);
    if (count > kMaxShownBytes)
        out += " ...";
}

// Quotes and backslashes are escaped so the end of the string stays unambiguous, and other bytes
// outside printable ASCII become \x escapes. The bytes 41 22 0a appear as "A\"\x0a". Bytes from
// 128 up fail the range test whether char is signed or not, so UTF-8 text shows byte by byte.
void AppendQuoted(std::string& out, const uint8_t* bytes, size_t count)
{
    out += '"';
    for (size_t i = 0; i < count; ++i)
    {
        const char c = char(bytes[i]);
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (c >= 32 && c < 127)
            out += c;
        else
            out += FormatString("\\x%02x", bytes[i]);
    }
    out += '"';
}

// Walks one object's bytes along its class's type tree.
class FieldPrinter
{
public:
    // Both arguments are kept as references, so the bytes and the output string have to outlive
    // the printer.
    FieldPrinter(const std::vector<uint8_t>& bytes, std::string& out) : m_Bytes(bytes), m_Out(out) {}

    // Prints a node and, by recursion, all below it, consuming bytes in tree order. The tree
    // carries no offsets: a field's place follows solely from the sizes of those before it, so one
    // wrong step shifts everything after it.
    void Print(const TypeTree& node, int depth)
    {
        // After a failure the position means nothing any more. Returning here lets the recursion
        // unwind silently, so the failure message appears once.
        if (!m_Ok)
            return;
        Indent(depth);
        m_Out += node.m_Name + " (" + node.m_Type + ")";
        // A string is stored as a node with a single array child. It is recognised before the
        // general cases, which would otherwise list its characters as an array.
        if (node.m_Type == "string" && node.m_Children.size() == 1 && node.m_Children.front().m_IsArray)
            PrintString(node.m_Children.front());
        else if (node.m_IsArray)
            PrintArray(node, depth);
        else if (node.m_Children.empty())
            PrintValue(node);
        else
        {
            m_Out += "\n";
            for (const TypeTree& child : node.m_Children)
                Print(child, depth + 1);
        }
        // Rounds up to a multiple of 4, counted from the object's first byte: 5 becomes 8, while 8
        // stays. It runs after the node's children, because the padding follows the whole node.
        if ((node.m_MetaFlag & kMetaFollowedByPadding) != 0)
            m_Position = (m_Position + 3) & ~size_t(3);
    }

    bool IsOk() const { return m_Ok; }
    size_t Position() const { return m_Position; }

private:
    void Indent(int depth) { m_Out.append(size_t(depth) * 2, ' '); }

    // Finishes the line that Print has already begun with the node's name and type.
    void Fail()
    {
        m_Out += " <past the end of the object>\n";
        m_Ok = false;
    }

    bool Take(void* value, size_t size)
    {
        if (size > m_Bytes.size() - m_Position)
            return false;
        memcpy(value, m_Bytes.data() + m_Position, size);
        m_Position += size;
        return true;
    }

    bool ReadCount(int32_t& count, size_t minimumElementSize)
    {
        if (!Take(&count, sizeof(count)))
            return false;
        // The product is formed in 64 bits so that a huge count can't wrap round. With 100 bytes
        // left, a count of 30 elements of 4 bytes asks for 120 and is refused before anything is
        // printed for it.
        return count >= 0 && uint64_t(count) * minimumElementSize <= m_Bytes.size() - m_Position;
    }

    void PrintString(const TypeTree& array)
    {
        int32_t length;
        if (!ReadCount(length, 1))
            return Fail();
        m_Out += " ";
        AppendQuoted(m_Out, m_Bytes.data() + m_Position, size_t(length));
        m_Out += "\n";
        m_Position += size_t(length);
        // The array node never passes through Print, so its own padding flag is handled here. A
        // string of 5 characters at position 0 ends at 4 + 5 = 9 and moves on to 12. If the string
        // node has the flag as well, rounding again changes nothing.
        if ((array.m_MetaFlag & kMetaFollowedByPadding) != 0)
            m_Position = (m_Position + 3) & ~size_t(3);
    }

    void PrintArray(const TypeTree& node, int depth)
    {
        // The element's description is the last child. The count is read directly as a 32-bit
        // integer, without walking the other child.
        const TypeTree& element = node.m_Children.back();
        const bool byteElements = element.m_Children.empty() && element.m_ByteSize == 1;
        int32_t count;
        // An element with no positive fixed size is taken as at least one byte, which still bounds
        // the count by the bytes that remain.
        if (node.m_Children.size() != 2 || !ReadCount(count, element.m_ByteSize > 0 ? size_t(element.m_ByteSize) : 1))
            return Fail();
        m_Out += FormatString(" size %d", count);
        if (byteElements)
        {
            m_Out += count > 0 ? ": " : "";
            AppendHex(m_Out, m_Bytes.data() + m_Position, size_t(count));
            m_Out += "\n";
            m_Position += size_t(count);
            // Control goes back to Print, which still applies the array's padding.
            return;
        }
        m_Out += "\n";
        // The same element node is walked again for each item, and the test of m_Ok ends the loop
        // at the first item that fails.
        for (int32_t i = 0; i < count && m_Ok; ++i)
            Print(element, depth + 1);
    }

    template<class T>
    bool PrintAs(const char* format)
    {
        T value;
        if (!Take(&value, sizeof(value)))
            return false;
        m_Out += FormatString(format, value);
        return true;
    }

    // Unsigned types are picked by name before the size decides, since size alone can't tell the
    // sign: the bytes ff ff print as 65535 for "UInt16" and as -1 for another 2-byte type. A leaf
    // of size 0 prints just its name, and one of an unlisted size, such as 3, ends the walk.
    void PrintValue(const TypeTree& leaf)
    {
        const std::string& type = leaf.m_Type;
        bool read;
        // Nine significant digits are enough to tell any two floats apart, and seventeen do the
        // same for doubles.
        if (type == "float")
            read = PrintAs<float>(" %.9g");
        else if (type == "double")
            read = PrintAs<double>(" %.17g");
        else if (type == "bool" || type == "UInt8" || type == "char")
            read = PrintAs<uint8_t>(" %u");
        else if (leaf.m_ByteSize == 1)
            read = PrintAs<int8_t>(" %d");
        else if (type == "UInt16")
            read = PrintAs<uint16_t>(" %u");
        else if (leaf.m_ByteSize == 2)
            read = PrintAs<int16_t>(" %d");
        else if (type == "unsigned int" || type == "UInt32")
            read = PrintAs<uint32_t>(" %u");
        else if (leaf.m_ByteSize == 4)
            read = PrintAs<int32_t>(" %d");
        else if (type == "UInt64")
            read = PrintAs<uint64_t>(" %" PRIu64);
        else if (leaf.m_ByteSize == 8)
            read = PrintAs<int64_t>(" %" PRId64);
        else
            read = leaf.m_ByteSize == 0;
        if (!read)
            return Fail();
        m_Out += "\n";
    }

    const std::vector<uint8_t>& m_Bytes;
    std::string& m_Out;
    size_t m_Position = 0;
    bool m_Ok = true;
};

// The class's field tree, from an object made only for that and never registered.
bool GenerateClassTypeTree(ClassID classID, TypeTree& tree)
{
    const ClassInfo* info = FindClassInfo(classID);
    if (info == nullptr || info->factory == nullptr)
        return false;
    // A newly made object describes the class's default form. Nothing from the file reaches it, so
    // a form that depends on an object's contents needs GenerateStreamedTypeTree.
    Object* object = info->factory(kMemBaseObject, kCreationModeLoadingThread);
    if (object == nullptr)
        return false;
    TypeTreeGenerateTransfer transfer(tree, kNoTransferOptions, nullptr, 0);
    object->TransferTypeTree(transfer);
    DestroyAndFreeObject(object);
    return true;
}

// The tree of an object read from its bytes with the file's streaming image: a class whose
// stored form follows that image (a clip whose bytes lie in the "resS" file) describes it.
bool GenerateStreamedTypeTree(const SerializedFile& file, ClassID classID, const std::vector<uint8_t>& bytes, TypeTree& tree)
{
    ResourceImage* image = file.GetResourceImage(ResourceImage::kStreamedKind);
    const ClassInfo* info = FindClassInfo(classID);
    // Without a streamed image in the file, or without bytes to read, a second tree would have
    // nothing new to go on, and the caller keeps its first result.
    if (image == nullptr || info == nullptr || info->factory == nullptr || bytes.empty())
        return false;
    Object* object = info->factory(kMemBaseObject, kCreationModeLoadingThread);
    if (object == nullptr)
        return false;
    std::vector<uint8_t> block(bytes);
    // The reader works on whole blocks, so the copy is extended with zeros to a multiple of the
    // block size, always by at least one byte. The resize may move the storage, so it has to come
    // before the block pointers are taken.
    block.resize((bytes.size() / kSerializedFileMemoryBlockSize + 1) * kSerializedFileMemoryBlockSize);
    std::vector<uint8_t*> blocks;
    for (size_t at = 0; at < block.size(); at += kSerializedFileMemoryBlockSize)
        blocks.push_back(block.data() + at);
    MemoryCacherReadBlocks source(blocks.data(), bytes.size(), kSerializedFileMemoryBlockSize);
    BinaryReadTransfer read(kNoTransferOptions);
    // The image has to be attached before TransferRead, during which the object may ask for it.
    read.SetResourceImage(ResourceImage::kStreamedKind, image);
    read.GetCachedReader().InitRead(source, 0, bytes.size());
    object->TransferRead(read);
    read.GetCachedReader().EndRead();
    TypeTreeGenerateTransfer transfer(tree, kNoTransferOptions, nullptr, 0);
    object->TransferTypeTree(transfer);
    DestroyAndFreeObject(object);
    return true;
}

// Takes the first of three forms that fits: hex bytes, fields along the class's tree, or fields
// along the streamed tree. The streamed one replaces the first only if it covers the bytes
// exactly; otherwise the first is shown even when it is incomplete.
void AppendObject(const SerializedFile& file, const SerializedObjectInfo& row, std::string& out)
{
    const std::string className = IsClassRegistered(row.classID) ? ClassIDToClassName(row.classID) : std::string("unknown class");
    out += FormatString("\nObject %d (%s, class %d)\n", row.localID, className.c_str(), row.classID);
    if (row.isStripped != 0)
    {
        out += "  stripped\n";
        return;
    }
    std::vector<uint8_t> bytes(row.byteSize);
    if (!bytes.empty())
        ReadFileCache(*file.GetBlockSource(), bytes.data(), size_t(file.GetBaseOffset()) + size_t(row.byteStart), bytes.size());

    TypeTree tree;
    // FieldPrinter copies values without swapping them, so objects of big-endian files are shown
    // as hex.
    if (file.IsBigEndian() || !GenerateClassTypeTree(row.classID, tree))
    {
        out += FormatString("  %u bytes: ", row.byteSize);
        AppendHex(out, bytes.data(), bytes.size());
        out += "\n";
        return;
    }
    // Each attempt writes to a string of its own, so a rejected one leaves no trace in the output.
    std::string fields;
    FieldPrinter printer(bytes, fields);
    printer.Print(tree, 1);
    if (!printer.IsOk() || printer.Position() != bytes.size())
    {
        TypeTree streamed;
        std::string streamedFields;
        FieldPrinter streamedPrinter(bytes, streamedFields);
        // The comma expression makes the walk run after the tree was generated and before its
        // outcome is tested.
        if (GenerateStreamedTypeTree(file, row.classID, bytes, streamed) && (streamedPrinter.Print(streamed, 1), streamedPrinter.IsOk())
            && streamedPrinter.Position() == bytes.size())
        {
            out += streamedFields;
            return;
        }
    }
    out += fields;
    // A walk that ended early without failing says how far it got, for example 40 of 48 bytes. A
    // failed walk already carries its own message.
    if (printer.IsOk() && printer.Position() != bytes.size())
        out += FormatString("  (fields cover %zu of %zu bytes)\n", printer.Position(), bytes.size());
}
}

std::string DumpSerializedFileMetadata(const SerializedFile& file)
{
    const SerializedFileHeader& header = file.GetHeader();
    std::string out;
    out += FormatString("Header: metadata size %u, file size %u, format version %u, data offset %u, %s\n",
        header.metadataSize, header.fileSize, header.formatVersion, header.dataOffset, file.IsBigEndian() ? "big-endian" : "little-endian");
    out += "Engine version: \"" + file.GetEngineVersion() + "\"\n";
    out += FormatString("Target platform: %d\n", file.GetTargetPlatform());
    if (file.GetTypeTreeCount() != 0)
    {
        out += FormatString("Type trees: %u (not parsed: the object table after them is not shown)\n", file.GetTypeTreeCount());
        return out;
    }

    const SerializedFile::ObjectTable& table = file.GetObjectTable();
    out += FormatString("Objects: %zu\n", table.size());
    for (const SerializedObjectInfo& row : table)
    {
        const std::string className = IsClassRegistered(row.classID) ? ClassIDToClassName(row.classID) : std::string("unknown class");
        out += FormatString("  local ID %d: class %d (%s), start %d, size %u, type %u%s\n", row.localID, row.classID, className.c_str(), row.byteStart,
            row.byteSize, row.typeID, row.isStripped != 0 ? ", stripped" : "");
    }

    const SerializedFile::ExternalReferences& externals = file.GetExternalReferences();
    out += FormatString("External references: %zu\n", externals.size());
    for (size_t i = 0; i < externals.size(); ++i)
    {
        const ExternalFileReference& reference = externals[i];
        // File IDs start at 1 because 0 in a reference stands for the file itself.
        out += FormatString("  file ID %zu: \"%s\", type %d, GUID %08x%08x%08x%08x", i + 1, reference.pathName.c_str(), reference.type,
            reference.guid[0], reference.guid[1], reference.guid[2], reference.guid[3]);
        out += reference.extraText.empty() ? "\n" : ", extra \"" + reference.extraText + "\"\n";
    }
    return out;
}

std::string DumpSerializedFile(const SerializedFile& file)
{
    std::string out = DumpSerializedFileMetadata(file);
    for (const SerializedObjectInfo& row : file.GetObjectTable())
        AppendObject(file, row, out);
    return out;
}

namespace
{
// What the reader reports while it opens a file: why it refuses one.
std::vector<std::string> s_ReaderReports;

// The message is copied into a string, so the list doesn't depend on the caller's buffer.
void CollectReaderReport(const char* message, const char*, int, const char*, int, int, int, const void*)
{
    s_ReaderReports.push_back(message);
}

DumpResult DumpFileAtPath(const std::string& path, std::string& text)
{
    const size_t kCachedBlocks = 8;
    if (!RegularFileExists(path))
    {
        text = "Could not open '" + path + "': no such file.\n";
        return kDumpUnreadable;
    }
    if (SerializedFile* file = SerializedFile::OpenFromDisk(path, path, kCachedBlocks))
    {
        // The text is complete before the file is deleted, and nothing in it points back into the
        // file.
        text = "File: " + path + "\n" + DumpSerializedFile(*file);
        CORVID_DELETE(file, kMemSerialization);
        return kDumpComplete;
    }
    SerializedFile* file = SerializedFile::OpenForInspection(path);
    if (file == nullptr)
    {
        text = "Could not open '" + path + "' as a data file.\n";
        return kDumpUnreadable;
    }
    text = "File: " + path + " (the player refuses it: header and metadata only)\n" + DumpSerializedFileMetadata(*file);
    CORVID_DELETE(file, kMemSerialization);
    return kDumpMetadataOnly;
}
}

bool DumpSerializedFileAtPath(const std::string& path, std::string& text, DumpResult* result)
{
    // Reports left from an earlier dump would otherwise be added to this one's text.
    s_ReaderReports.clear();
    SetLogEntryObserver(&CollectReaderReport);
    const DumpResult dumped = DumpFileAtPath(path, text);
    SetLogEntryObserver(nullptr);
    // Messages may also arrive while a file is opened successfully; those are dropped.
    if (dumped != kDumpComplete)
        for (const std::string& report : s_ReaderReports)
            text += "The reader reports: " + report + "\n";
    if (result != nullptr)
        *result = dumped;
    return dumped == kDumpComplete;
}
