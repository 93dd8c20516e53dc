// How a name given in one letter case finds the file that the directory
// holds in another: the entries that match it ignoring ASCII case, the
// first in byte order. One rule for every platform, the fake included.
#pragma once

#include <string>
#include <string_view>

namespace tally {

inline bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Shown a directory's entries one by one, in any order, keeps the one the
// name leads to.
class LetterCaseMatch {
  public:
    explicit LetterCaseMatch(std::string_view leaf) : leaf_(leaf) {}
    void consider(std::string_view entry) {
        if (sameIgnoringCase(entry, leaf_) && (best_.empty() || entry < best_)) best_ = entry;
    }
    bool found() const { return !best_.empty(); }
    const std::string& best() const { return best_; }

  private:
    std::string leaf_;
    std::string best_;
};

} // namespace tally
