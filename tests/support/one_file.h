// Files of one file and nothing else, for the programs that drive the line
// reader alone (the fuzzer and the microbenchmark): every call but those
// that read answers as a machine without other files.
#pragma once

#include "platform/files.h"

#include <string>
#include <string_view>

namespace tally {

class OneFile : public Files {
  public:
    std::uint16_t create(const char*, Handle& handle) override {
        handle = noHandle;
        return dosError::accessDenied;
    }
    std::uint16_t write(Handle, const void*, std::uint16_t, std::uint16_t& written) override {
        written = 0;
        return dosError::accessDenied;
    }
    bool isDevice(Handle) override { return false; }
    std::uint16_t remove(const char*) override { return dosError::accessDenied; }
    bool sameFile(const char*, const char*) override { return false; }
    std::string matchLetterCase(std::string_view name) override { return std::string(name); }
    FileKind fileKind(const char*) override { return FileKind::Missing; }
    std::uint16_t createBeside(const char*, std::string&, Handle&) override {
        return dosError::accessDenied;
    }
    std::uint16_t createTemporary(std::string&, Handle&) override { return dosError::accessDenied; }
    std::uint16_t openInPlace(const char*, Handle&) override { return dosError::accessDenied; }
    std::uint16_t reserve(Handle, std::uint32_t) override { return 0; }
    std::uint16_t truncate(Handle) override { return dosError::accessDenied; }
    std::uint16_t flush(Handle) override { return 0; }
    std::uint16_t replace(const char*, const char*) override { return dosError::accessDenied; }
    std::string describeError(std::uint16_t) override { return {}; }
    std::uint8_t dosMajorVersion() override { return 5; }
    std::uint16_t fileInfo(const char*, FileInfo&) override { return dosError::fileNotFound; }
    std::uint16_t lockFile(const char*, Handle& handle) override {
        handle = noHandle;
        return dosError::fileNotFound;
    }
};

} // namespace tally
