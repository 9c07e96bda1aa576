// A FAT-like boot volume of the fake firmware: in-memory files behind
// EFI_SIMPLE_FILE_SYSTEM_PROTOCOL and EFI_FILE_PROTOCOL.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

#include "tests/unit/fake_firmware/fake_boot_media_internal.h"
#include "uefi/simple_file_system.h"

namespace fake_firmware {
namespace {

struct File {
    std::u16string name;
    std::vector<uint8_t> bytes;
    UINT64 info_size;
};

// An open handle: the protocol comes first, so that This finds it.
struct Handle {
    EFI_FILE_PROTOCOL protocol;
    const File *file; // null for the root directory
    UINT64 position;
};

EFI_SIMPLE_FILE_SYSTEM_PROTOCOL fs;
std::deque<File> files;
std::vector<std::unique_ptr<Handle>> handles;
std::vector<std::u16string> opened;
UINTN read_chunk;
std::map<unsigned, UINTN> read_replies;

Handle *handle_of(EFI_FILE_PROTOCOL *self, const char *service)
{
    for (const auto &h : handles) {
        if (&h->protocol == self)
            return h.get();
    }
    ADD_FAILURE() << service << " on a file handle that is not open";
    return nullptr;
}

EFI_STATUS EFIAPI file_open(EFI_FILE_PROTOCOL *, EFI_FILE_PROTOCOL **, CHAR16 *, UINT64, UINT64);
EFI_STATUS EFIAPI file_close(EFI_FILE_PROTOCOL *);
EFI_STATUS EFIAPI file_read(EFI_FILE_PROTOCOL *, UINTN *, VOID *);
EFI_STATUS EFIAPI file_get_info(EFI_FILE_PROTOCOL *, EFI_GUID *, UINTN *, VOID *);

EFI_FILE_PROTOCOL *new_handle(const File *file)
{
    auto h = std::make_unique<Handle>();
    h->protocol = EFI_FILE_PROTOCOL{};
    h->protocol.Revision = 0x00010000;
    FAKE_UNEXPECTED_SLOT(h->protocol, Delete);
    FAKE_UNEXPECTED_SLOT(h->protocol, Write);
    FAKE_UNEXPECTED_SLOT(h->protocol, GetPosition);
    FAKE_UNEXPECTED_SLOT(h->protocol, SetPosition);
    FAKE_UNEXPECTED_SLOT(h->protocol, SetInfo);
    FAKE_UNEXPECTED_SLOT(h->protocol, Flush);
    FAKE_UNEXPECTED_SLOT(h->protocol, OpenEx);
    FAKE_UNEXPECTED_SLOT(h->protocol, ReadEx);
    FAKE_UNEXPECTED_SLOT(h->protocol, WriteEx);
    FAKE_UNEXPECTED_SLOT(h->protocol, FlushEx);
    h->protocol.Open = file_open;
    h->protocol.Close = file_close;
    h->protocol.Read = file_read;
    h->protocol.GetInfo = file_get_info;
    h->file = file;
    h->position = 0;
    handles.push_back(std::move(h));
    return &handles.back()->protocol;
}

EFI_STATUS EFIAPI open_volume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *self, EFI_FILE_PROTOCOL **root)
{
    EXPECT_EQ(self, &fs) << "OpenVolume: This is not the protocol";
    if (const auto failure = detail::injected_failure("OpenVolume"))
        return *failure;
    *root = new_handle(nullptr);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI file_open(EFI_FILE_PROTOCOL *self, EFI_FILE_PROTOCOL **new_file, CHAR16 *name,
                            UINT64 mode, UINT64 attributes)
{
    const Handle *dir = handle_of(self, "Open");
    if (dir == nullptr || dir->file != nullptr) {
        ADD_FAILURE() << "Open: only the root directory opens files";
        return EFI_INVALID_PARAMETER;
    }
    EXPECT_EQ(mode, EFI_FILE_MODE_READ);
    EXPECT_EQ(attributes, 0u);
    opened.emplace_back(name);
    if (const auto failure = detail::injected_failure("Open"))
        return *failure;
    const auto it = std::find_if(files.begin(), files.end(),
                                 [name](const File &f) { return f.name == name; });
    if (it == files.end())
        return EFI_NOT_FOUND;
    *new_file = new_handle(&*it);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI file_close(EFI_FILE_PROTOCOL *self)
{
    if (handle_of(self, "Close") == nullptr)
        return EFI_INVALID_PARAMETER;
    handles.erase(std::find_if(handles.begin(), handles.end(),
                               [self](const auto &h) { return &h->protocol == self; }));
    if (const auto failure = detail::injected_failure("Close"))
        return *failure;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI file_get_info(EFI_FILE_PROTOCOL *self, EFI_GUID *type, UINTN *size, VOID *buffer)
{
    const Handle *h = handle_of(self, "GetInfo");
    if (h == nullptr || h->file == nullptr || !detail::guid_equal(*type, EFI_FILE_INFO_ID)) {
        ADD_FAILURE() << "GetInfo: only EFI_FILE_INFO of an open file is implemented";
        return EFI_UNSUPPORTED;
    }
    if (const auto failure = detail::injected_failure("GetInfo"))
        return *failure;
    const std::u16string &name = h->file->name;
    const UINTN needed = sizeof(EFI_FILE_INFO) + (name.size() + 1) * 2;
    if (*size < needed) {
        *size = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    EFI_FILE_INFO info{};
    info.Size = needed;
    info.FileSize = h->file->info_size;
    info.PhysicalSize = (h->file->info_size + 511) & ~511ull;
    std::memcpy(buffer, &info, sizeof info);
    std::memcpy(static_cast<uint8_t *>(buffer) + sizeof info, name.c_str(), (name.size() + 1) * 2);
    *size = needed;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI file_read(EFI_FILE_PROTOCOL *self, UINTN *size, VOID *buffer)
{
    Handle *h = handle_of(self, "Read");
    if (h == nullptr || h->file == nullptr) {
        ADD_FAILURE() << "Read: only files are read";
        return EFI_UNSUPPORTED;
    }
    if (const auto failure = detail::injected_failure("Read"))
        return *failure;
    const auto reply = read_replies.find(call_count("Read"));
    if (reply != read_replies.end()) {
        *size = reply->second;
        return EFI_SUCCESS;
    }
    const std::vector<uint8_t> &bytes = h->file->bytes;
    UINT64 n = std::min<UINT64>(*size, bytes.size() - std::min<UINT64>(h->position, bytes.size()));
    if (read_chunk != 0)
        n = std::min<UINT64>(n, read_chunk);
    std::memcpy(buffer, bytes.data() + h->position, n);
    h->position += n;
    *size = n;
    return EFI_SUCCESS;
}

} // namespace

void add_volume(EFI_HANDLE device)
{
    add_protocol(device, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &fs);
}

void add_file(const std::u16string &name, std::vector<uint8_t> bytes, UINT64 info_size)
{
    const UINT64 size = info_size == kSizeOfBytes ? bytes.size() : info_size;
    files.push_back(File{name, std::move(bytes), size});
}

void set_read_chunk(UINTN bytes)
{
    read_chunk = bytes;
}

void set_read_reply(unsigned nth_call, UINTN reported)
{
    read_replies[nth_call] = reported;
}

const std::vector<std::u16string> &opened_names()
{
    return opened;
}

unsigned open_handles()
{
    return handles.size();
}

namespace detail {

void reset_volume(EFI_SYSTEM_TABLE &)
{
    fs = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL{0x00010000, open_volume};
    files.clear();
    handles.clear();
    opened.clear();
    read_chunk = 0;
    read_replies.clear();
    for (const char *service : {"OpenVolume", "Open", "GetInfo", "Read", "Close"})
        register_service(service);
}

} // namespace detail
} // namespace fake_firmware
