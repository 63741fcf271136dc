#include "platform/shared_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace halvex::platform {

namespace {

// The loader's message for the last failure of this thread (kept per thread).
std::string loader_error() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "unknown error";
}

bool read_at(int fd, void* dst, std::size_t size, off_t at) {
    auto* p = static_cast<unsigned char*>(dst);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, at);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

// The dynamic loader maps a library's segments as its headers describe them
// and trusts them: a file cut short (a copy that did not finish, a full
// disk) can make it crash the process instead of failing. A 64-bit ELF file
// whose headers, segments or section table reach past its end is refused
// before it is handed over; anything else is left to the loader to judge.
bool elf_file_is_whole(const std::string& path, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;  // the loader reports why it cannot open it
    struct stat st {};
    Elf64_Ehdr eh{};
    bool whole = true;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read_at(fd, &eh, sizeof eh, 0) &&
        std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 && eh.e_ident[EI_CLASS] == ELFCLASS64) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        const auto within = [size](std::uint64_t offset, std::uint64_t bytes) {
            return offset <= size && bytes <= size - offset;
        };
        std::vector<Elf64_Phdr> ph(eh.e_phnum);
        whole = eh.e_phentsize == sizeof(Elf64_Phdr) &&
                within(eh.e_phoff, std::uint64_t{eh.e_phnum} * sizeof(Elf64_Phdr)) &&
                read_at(fd, ph.data(), ph.size() * sizeof(Elf64_Phdr), static_cast<off_t>(eh.e_phoff));
        for (std::size_t i = 0; whole && i < ph.size(); ++i) whole = within(ph[i].p_offset, ph[i].p_filesz);
        if (whole && eh.e_shoff != 0) whole = within(eh.e_shoff, std::uint64_t{eh.e_shnum} * eh.e_shentsize);
    }
    ::close(fd);
    if (!whole && why != nullptr) *why = "the file is cut short (its headers reach past its end)";
    return whole;
}

}  // namespace

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

bool SharedLibrary::open(const std::string& path, std::string* error) {
    close();
    std::string why;
    if (path.find('/') != std::string::npos && !elf_file_is_whole(path, &why)) {
        if (error != nullptr) *error = "cannot load " + path + ": " + why;
        return false;
    }
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        if (error != nullptr) *error = "cannot load " + path + ": " + loader_error();
        return false;
    }
    path_ = path;
    return true;
}

bool SharedLibrary::open_image(const std::vector<std::uint8_t>& image, const std::string& name,
                               std::string* error) {
    close();
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = "cannot load " + name + ": " + why;
        return false;
    };
    // A copy in a folder of its own that only this user can enter, made for
    // this load and removed right after it: the loader maps exactly these
    // bytes, under a name no other library has (the loader takes a name it
    // has loaded before for that library).
    std::error_code ec;
    std::string dir = (std::filesystem::temp_directory_path(ec) / "halvex-library-XXXXXX").string();
    if (ec || ::mkdtemp(dir.data()) == nullptr)
        return fail(std::string("no private folder: ") + std::strerror(errno));
    const std::size_t slash = name.find_last_of('/');
    const std::string path = dir + "/" + (slash == std::string::npos ? name : name.substr(slash + 1));
    bool written = false;
    std::string why;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0500);
    if (fd < 0) {
        why = std::string("writing the copy: ") + std::strerror(errno);
    } else {
        std::size_t done = 0;
        written = true;
        while (done < image.size()) {
            const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                why = std::string("writing the copy: ") + std::strerror(errno);
                written = false;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    if (written && !elf_file_is_whole(path, &why)) written = false;
    if (written) {
        handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) why = loader_error();
    }
    // The loader keeps its own mapping.
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
    if (handle_ == nullptr) return fail(why);
    path_ = name;
    return true;
}

void* SharedLibrary::symbol(const char* name, std::string* error) const {
    if (handle_ == nullptr) {
        if (error != nullptr) *error = std::string(name) + " not found: no library is loaded";
        return nullptr;
    }
    ::dlerror();  // clears an older message
    void* address = ::dlsym(handle_, name);
    if (address == nullptr && error != nullptr) {
        const char* text = ::dlerror();
        *error =
            std::string(name) + " not found in " + path_ + ": " + (text != nullptr ? text : "null address");
    }
    return address;
}

void* SharedLibrary::release() {
    path_.clear();
    return std::exchange(handle_, nullptr);
}

void SharedLibrary::unload(void* handle) {
    if (handle != nullptr) ::dlclose(handle);
}

void SharedLibrary::close() {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

}  // namespace halvex::platform
