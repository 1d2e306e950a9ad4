// Feeds arbitrary text to the skeleton, clip, skinned mesh and mesh readers (the first byte
// picks which). An accepted file is then used: a clip sampled on a skeleton at awkward times, a
// skinned mesh bent by a palette, so reading and using both run under the sanitizers.
//
//   build/asan/fuzz_character_files_fuzz -max_total_time=60 tests/fuzz/corpus/character_files
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/skinning.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "platform/render.h"

namespace {

std::shared_ptr<hc::Skeleton> stick() {
  hc::Status s;
  static auto k = hc::Skeleton::parse(R"({"joints": [{"name": "Root", "position": [0, 1, 0]},
    {"name": "Arm", "parent": "Root", "position": [0, 0.5, 0]}, {"name": "Hand", "parent": "Arm", "position": [0, 0.5, 0]}]})",
                                      "stick.json", s);
  return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hc::setLogFile("");
  hc::setLogLevel(hc::LogLevel::Error);
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  hc::Status status;
  auto skeleton = stick();
  switch (data[0] % 4) {
    case 0:
      if (auto k = hc::Skeleton::parse(text, "f.json", status)) {
        for (size_t j = 0; j < k->joints.size(); ++j) (void)k->isUnder(int(j), 0);
      }
      break;
    case 1:
      if (auto c = hc::AnimationClip::parse(text, "f.json", status)) {
        std::vector<int> binding = c->bind(*skeleton);
        std::vector<hc::JointPose> pose(skeleton->joints.size());
        for (double t : {-1.0, 0.0, 0.3, double(c->length), double(c->length) * 2.5, 1e9})
          for (bool loop : {true, false}) c->sample(t, loop, binding.data(), *skeleton, pose.data());
      }
      break;
    case 2:
      if (auto m = hc::SkinnedMesh::parse(text, "f.json", status, skeleton)) {
        std::vector<float> palette(skeleton->joints.size() * 12, 0.0f);
        for (size_t j = 0; j < skeleton->joints.size(); ++j) palette[j * 12] = palette[j * 12 + 5] = palette[j * 12 + 10] = 1;
        for (const hc::SkinnedVertex& v : m->vertices) (void)hc::skinnedPosition(v, palette.data());
      }
      break;
    case 3:
      (void)hc::Mesh::parse(text, "f.json", status);
      break;
  }
  return 0;
}
