// Asset files: names resolved inside the assets folder (or the generated one), and the cache of
// loaded assets.
#include <filesystem>
#include <map>
#include <mutex>

#include "engine/core/internals.h"

namespace hc {

namespace {
// Turns asset names into file paths below one of two folders and remembers loaded assets by kind
// and name. pathOf and exists join the kind's folder, the name and one extension after another,
// and hand the result to resolve, which checks the text first and the canonical path second. The
// store holds both folders and the cache behind one mutex. Changing a folder empties the cache,
// because the same name may then mean another file.
struct AssetStore {
  std::mutex mutex;
  std::string root = Assets::shippedRoot();
  std::string generatedRoot = Assets::shippedGeneratedRoot();
  std::map<std::pair<std::string, std::string>, std::shared_ptr<void>> cache;
};
// Built on first use, so the shipped folders are asked for then and not during static
// initialisation.
AssetStore& assetStore() {
  static AssetStore s;
  return s;
}
}  // namespace

const std::string& Assets::root() { return assetStore().root; }
const std::string& Assets::generatedRoot() { return assetStore().generatedRoot; }
void Assets::setGeneratedRoot(std::string directory) {
  std::lock_guard lock(assetStore().mutex);
  assetStore().generatedRoot = std::move(directory);
  assetStore().cache.clear();
}
void Assets::setRoot(std::string directory) {
  std::lock_guard lock(assetStore().mutex);
  assetStore().root = std::move(directory);
  assetStore().cache.clear();
}

// Returns "" when the path is refused. A returned path need not exist: callers test the file
// themselves, and judge success by the returned string, not by `error`.
std::string Assets::resolve(std::string_view relativePath, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::string();
  };
  if (relativePath.empty()) return fail("empty asset path");
  if (relativePath.front() == '/') return fail("asset path \"" + std::string(relativePath) + "\" is absolute");
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
  // count as control characters.
  for (char ch : relativePath)
    if (ch == '\\' || static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f)
      return fail("asset path \"" + std::string(relativePath) + "\" has a forbidden character");
  size_t start = 0;
  // The bound includes size() so that a trailing slash is caught: for "a/" the second round starts
  // at 2, finds an empty segment and refuses the path.
  while (start <= relativePath.size()) {
    size_t slash = relativePath.find('/', start);
    std::string_view seg = relativePath.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (seg.empty() || seg == "." || seg == "..")
      return fail("asset path \"" + std::string(relativePath) + "\" leaves or skips folders of assets/");
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  namespace fs = std::filesystem;
  auto inside = [&](const std::string& folder, std::string& out) {
    std::error_code ec;
    fs::path base = fs::weakly_canonical(fs::path(folder), ec);
    // The weak form accepts a path whose last parts do not exist yet, while links in the existing
    // part are still followed.
    fs::path full = fs::weakly_canonical(base / fs::path(std::string(relativePath)), ec);
    if (ec) return fail("asset path \"" + std::string(relativePath) + "\": " + ec.message()), false;
    // Links may point anywhere; what they resolve to must still be inside the folder.
    auto rel = full.lexically_relative(base);
    // With base /g/assets, a link leading to /g/x.png gives "../x.png", which starts with ".." and
    // is refused. Empty means that no relative path exists.
    if (rel.empty() || *rel.begin() == "..")
      return fail("asset path \"" + std::string(relativePath) + "\" resolves outside assets/"), false;
    out = full.string();
    return true;
  };
  std::string found;
  if (!inside(root(), found)) return "";
  // Files made at build time (sounds, textures) live in the generated folder.
  std::error_code ec;
  // The main folder wins when both have the file. If neither has it, the path in the main folder
  // is returned.
  if (!fs::exists(found, ec) && !generatedRoot().empty()) {
    std::string generated;
    if (inside(generatedRoot(), generated) && fs::exists(generated, ec)) return generated;
  }
  return found;
}

namespace {
// The kind's extensions, in order of preference.
std::vector<std::string> extensionsOf(const AssetKind& kind) {
  std::vector<std::string> out;
  std::string_view all = kind.extension;
  // ".a|.b" gives ".a" and ".b". A kind without a bar gives one entry, so the result has at least
  // one element.
  while (true) {
    size_t bar = all.find('|');
    out.emplace_back(all.substr(0, bar));
    if (bar == std::string_view::npos) break;
    all = all.substr(bar + 1);
  }
  return out;
}
}  // namespace

std::string Assets::displayPath(std::string_view relativePath) {
  std::string out = root();
  if (!out.empty() && out.back() != '/') out += '/';
  return out + std::string(relativePath);
}

// The first extension with a regular file wins. When none has one, the path with the first
// extension comes back, so a non-empty result does not prove that the file exists. A refused path
// is logged and ends the search.
std::string Assets::pathOf(const AssetKind& kind, std::string_view name, std::string* error) {
  std::string first;
  for (const std::string& ext : extensionsOf(kind)) {
    std::string err;
    std::string p = resolve(std::string(kind.folder) + "/" + std::string(name) + ext, &err);
    if (p.empty()) {
      logError(kind.name, " \"", name, "\": ", err);
      if (error) *error = err;
      return "";
    }
    std::error_code ec;
    if (std::filesystem::is_regular_file(p, ec)) return p;
    if (first.empty()) first = p;
  }
  return first;
}

// The same search as pathOf but silent: a refused name simply counts as not existing.
bool Assets::exists(const AssetKind& kind, std::string_view name) {
  for (const std::string& ext : extensionsOf(kind)) {
    std::string p = resolve(std::string(kind.folder) + "/" + std::string(name) + ext);
    std::error_code ec;
    if (!p.empty() && std::filesystem::is_regular_file(p, ec)) return true;
  }
  return false;
}

std::shared_ptr<void> Assets::cached(const AssetKind& kind, const std::string& name, bool& failed) {
  std::lock_guard lock(assetStore().mutex);
  auto it = assetStore().cache.find({kind.name, name});
  // Null has two meanings, told apart by `failed`: no entry leaves it false, an entry holding null
  // sets it.
  failed = it != assetStore().cache.end() && !it->second;
  return it == assetStore().cache.end() ? nullptr : it->second;
}

// Replaces an earlier entry. Storing null records a failed load, which cached then reports.
void Assets::store(const AssetKind& kind, const std::string& name, std::shared_ptr<void> asset) {
  std::lock_guard lock(assetStore().mutex);
  assetStore().cache[{kind.name, name}] = std::move(asset);
}

void Assets::clearCache() {
  std::lock_guard lock(assetStore().mutex);
  assetStore().cache.clear();
}

}  // namespace hc
