#include "platform/shared_library.h"

#include <dlfcn.h>

#include <utility>

namespace halvex::platform {

namespace {

// The loader's message for the last failure of this thread (kept per thread).
std::string loader_error() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "unknown error";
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
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        if (error != nullptr) *error = "cannot load " + path + ": " + loader_error();
        return false;
    }
    path_ = path;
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

void SharedLibrary::close() {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

}  // namespace halvex::platform
