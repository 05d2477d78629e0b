#include "files/case_twins.hpp"

#include <utility>

#include "text/ascii_text.hpp"

namespace drvlib::files {

void CaseTwins::watch(int dirFd) {
  if (!NameWatch::namesHaveCase()) return;
  dirFd_ = dirFd;
  watched_ = watch_.start(dirFd);
  if (watched_) return;
  // The names there before the run: none of them is another program's
  // doing during it.
  std::vector<std::string> names;
  if (host_.listDirectory(dirFd, names) == 0) {
    listed_.insert(names.begin(), names.end());
  }
}

void CaseTwins::madeSince(std::vector<std::string>& names) {
  names.clear();
  if (watched_ && watch_.takeMade(names)) return;
  names.clear();
  std::vector<std::string> listing;
  if (host_.listDirectory(dirFd_, listing) != 0) return;
  std::unordered_set<std::string> now(listing.begin(), listing.end());
  if (watched_) {
    // The host lost count: every name may be new.
    names = std::move(listing);
  } else {
    for (const std::string& name : listing) {
      if (listed_.count(name) == 0) names.push_back(name);
    }
  }
  listed_ = std::move(now);
}

std::vector<CaseTwin> CaseTwins::afterPlacing(const std::string& placed) {
  if (dirFd_ < 0) return {};
  placed_[text::upperAscii(placed)] = placed;
  if (!watched_ || ++placedSinceLook_ < kPlacedPerLook) return {};
  placedSinceLook_ = 0;
  madeSince(made_);
  return twinsAmong(made_);
}

std::vector<CaseTwin> CaseTwins::atEnd() {
  if (dirFd_ < 0 || placed_.empty()) return {};
  madeSince(made_);
  return twinsAmong(made_);
}

std::vector<CaseTwin> CaseTwins::twinsAmong(
    const std::vector<std::string>& names) {
  std::vector<CaseTwin> twins;
  for (const std::string& name : names) {
    const auto it = placed_.find(text::upperAscii(name));
    if (it == placed_.end() || it->second == name || told_.count(name) != 0) {
      continue;
    }
    // Both still there, and two files: not one file under two spellings
    // (a file system that finds names in any case, a hard link).
    FileFacts made;
    FileFacts ours;
    if (host_.describeEntry(dirFd_, name.c_str(), Links::kEntryItself, made) !=
            0 ||
        host_.describeEntry(dirFd_, it->second.c_str(), Links::kEntryItself,
                            ours) != 0 ||
        made.identity == ours.identity) {
      continue;
    }
    told_.insert(name);
    twins.push_back({name, it->second});
  }
  return twins;
}

}  // namespace drvlib::files
