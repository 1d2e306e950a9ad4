// Asset names to files: preferred extensions, and loads (failed ones too) kept once.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine.h"

using namespace hc;

namespace {

// A text note under assets/notes/, as .txt or else .md; counts how often files are read.
struct Note {
  std::string text;
  static inline int reads = 0;
  static const AssetKind& assetKind() {
    static const AssetKind kind{"note", "notes", ".txt|.md"};
    return kind;
  }
  static std::shared_ptr<Note> loadAsset(const std::string& path, Status& status) {
    ++reads;
    std::ifstream in(path);
    if (!in) {
      status = Status::failure("cannot read " + path);
      return nullptr;
    }
    auto n = std::make_shared<Note>();
    std::getline(in, n->text);
    return n;
  }
};

class AssetsTest : public ::testing::Test {
protected:
  AssetsTest() : engine(EngineSettings{.assetsDir = HC_TEST_DATA "/assets"}) { Note::reads = 0; }
  Engine engine;
};

}  // namespace

TEST_F(AssetsTest, TheFirstExistingExtensionWins) {
  EXPECT_EQ(Assets::load<Note>("both")->text, "first choice");
  EXPECT_EQ(Assets::load<Note>("fallback")->text, "only md");
  EXPECT_TRUE(Assets::exists(Note::assetKind(), "fallback"));
  EXPECT_FALSE(Assets::exists(Note::assetKind(), "nothing"));
}

TEST_F(AssetsTest, LoadsAndFailuresAreKeptSoAFileIsReadOnce) {
  Assets::load<Note>("both");
  Assets::load<Note>("both");
  EXPECT_EQ(Note::reads, 1);
  EXPECT_EQ(Assets::load<Note>("nothing"), nullptr);
  EXPECT_EQ(Assets::load<Note>("nothing"), nullptr);
  EXPECT_EQ(Note::reads, 2);
  LogCapture log;
  EXPECT_EQ(Assets::load<Note>("../escape"), nullptr);
  EXPECT_TRUE(log.contains("leaves or skips folders"));
}
