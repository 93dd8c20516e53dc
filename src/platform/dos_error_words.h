// Words for the DOS error numbers, for a failure that the system did not
// describe itself (one that the program found, or a number it made up).
#pragma once

#include <cstdint>
#include <string>

namespace tally {

inline std::string dosErrorWords(std::uint16_t error) {
    switch (error) {
    case 2:
        return "file not found";
    case 3:
        return "path not found";
    case 4:
        return "too many open files";
    case 5:
        return "access denied";
    case 6:
        return "invalid file handle";
    case 12:
        return "invalid file access code";
    case 32:
        return "sharing violation";
    case 87:
        return "invalid parameter";
    case 100:
        return "disk read error";
    case 101:
        return "disk full";
    case 103:
        return "file not open";
    case 104:
        return "file not open for input";
    case 105:
        return "file not open for output";
    case 131:
        return "seek before the start of the file";
    case 150:
        return "disk is write-protected";
    case 152:
        return "drive not ready";
    case 157:
        return "unknown media type";
    case 160:
        return "device write fault";
    case 161:
        return "device read fault";
    case 162:
        return "hardware failure";
    default:
        return "error " + std::to_string(error);
    }
}

// The words with the number, for messages: what both programs say of one
// failure ("access denied (error 5)").
inline std::string dosErrorText(std::uint16_t error) {
    std::string words = dosErrorWords(error);
    if (words.rfind("error ", 0) == 0) return words;
    return words + " (error " + std::to_string(error) + ")";
}

} // namespace tally
