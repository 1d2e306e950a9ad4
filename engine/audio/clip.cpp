// Sound files: the header of a WAV (PCM or float) or an Ogg Vorbis / Opus stream is read for the
// clip's format and length; the samples stay in the file until a device needs them.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/audio.h"

namespace hc {

namespace {

uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint64_t le64(const unsigned char* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

struct Format {
  int frequency = 0;
  int channels = 0;
  double seconds = 0;
};

// "" when the header reads as a playable WAV; else what is wrong with it.
std::string readWav(std::ifstream& in, uint64_t fileSize, Format& f) {
  unsigned char riff[12];
  if (!in.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff, "RIFF", 4) || std::memcmp(riff + 8, "WAVE", 4))
    return "not a RIFF/WAVE file";
  bool haveFormat = false;
  uint16_t blockAlign = 0;
  uint64_t at = 12;
  while (at + 8 <= fileSize) {
    unsigned char head[8];
    in.seekg(std::streamoff(at));
    if (!in.read(reinterpret_cast<char*>(head), 8)) break;
    uint64_t size = le32(head + 4);
    uint64_t body = at + 8;
    if (!std::memcmp(head, "fmt ", 4)) {
      unsigned char fmt[16];
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) return "format chunk is too short";
      uint16_t tag = le16(fmt);
      f.channels = le16(fmt + 2);
      f.frequency = int(le32(fmt + 4));
      blockAlign = le16(fmt + 12);
      uint16_t bits = le16(fmt + 14);
      if (tag != 1 && tag != 3 && tag != 0xfffe) return "unsupported sample encoding " + std::to_string(tag);
      if (f.channels < 1 || f.channels > 8) return "bad channel count " + std::to_string(f.channels);
      if (f.frequency < 1000 || f.frequency > 384000) return "bad sample rate " + std::to_string(f.frequency);
      if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || blockAlign != f.channels * bits / 8)
        return "bad sample size";
      haveFormat = true;
    } else if (!std::memcmp(head, "data", 4)) {
      if (!haveFormat) return "data comes before the format";
      uint64_t bytes = std::min(size, fileSize - body);   // streamed files leave the size open
      f.seconds = double(bytes / blockAlign) / f.frequency;
      return "";
    }
    at = body + size + (size & 1);
  }
  return haveFormat ? "no sample data" : "no format chunk";
}

// Ogg: the first page holds the codec's identification header, the last page's granule
// position counts the samples.
std::string readOgg(std::ifstream& in, uint64_t fileSize, Format& f) {
  unsigned char page[27 + 255 + 64];
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(page), 27) || std::memcmp(page, "OggS", 4)) return "not an Ogg stream";
  int segments = page[26];
  in.read(reinterpret_cast<char*>(page + 27), segments + 64);
  if (in.gcount() < segments + 19) return "first page is cut short";   // the shortest header: Opus
  in.clear();
  const unsigned char* packet = page + 27 + segments;
  uint64_t preSkip = 0;
  int granuleRate = 0;
  if (packet[0] == 1 && !std::memcmp(packet + 1, "vorbis", 6)) {
    f.channels = packet[11];
    f.frequency = int(le32(packet + 12));
    granuleRate = f.frequency;
  } else if (!std::memcmp(packet, "OpusHead", 8)) {
    f.channels = packet[9];
    preSkip = le16(packet + 10);
    f.frequency = 48000;
    granuleRate = 48000;
  } else {
    return "neither Vorbis nor Opus";
  }
  if (f.channels < 1 || granuleRate < 1000) return "bad stream header";
  // Search the tail for the last page.
  uint64_t tail = std::min<uint64_t>(fileSize, 65536);
  std::string buf(tail, '\0');
  in.seekg(std::streamoff(fileSize - tail));
  if (!in.read(buf.data(), std::streamsize(tail))) return "cannot read the end of the stream";
  for (size_t i = tail >= 27 ? tail - 27 : 0;; --i) {
    if (!std::memcmp(buf.data() + i, "OggS", 4) && buf[i + 4] == 0) {
      uint64_t granule = le64(reinterpret_cast<const unsigned char*>(buf.data() + i + 6));
      if (granule != ~uint64_t(0)) {
        f.seconds = granule > preSkip ? double(granule - preSkip) / granuleRate : 0;
        return "";
      }
    }
    if (i == 0) break;
  }
  return "no final page";
}

std::string nameFromPath(const std::string& path) {
  // The part after the last "sounds/" folder, without the extension ("ui/click" for sounds/ui/click.wav).
  size_t at = path.rfind("/sounds/");
  std::string rest = at == std::string::npos ? std::filesystem::path(path).filename().string() : path.substr(at + 8);
  size_t dot = rest.rfind('.');
  return dot == std::string::npos ? rest : rest.substr(0, dot);
}

}  // namespace

const AssetKind& AudioClip::assetKind() {
  static const AssetKind kind{"audio clip", "sounds", ".wav|.ogg"};
  return kind;
}

std::shared_ptr<AudioClip> AudioClip::loadAsset(const std::string& path, Status& status) {
  auto clip = std::make_shared<AudioClip>();
  clip->name_ = nameFromPath(path);
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    status = Status::failure("audio clip \"" + clip->name_ + "\": no file sounds/" + clip->name_ + ".wav or .ogg");
    logWarning(status.error, "; it plays silently");
    return clip;   // kept in the cache, so this is said once
  }
  bool ogg = fs::path(path).extension() == ".ogg";
  std::ifstream in(path, std::ios::binary);
  uint64_t size = fs::file_size(path, ec);
  Format f;
  std::string problem = !in || ec ? "cannot be read" : ogg ? readOgg(in, size, f) : readWav(in, size, f);
  if (!problem.empty()) {
    status = Status::failure("audio clip \"" + clip->name_ + "\" (" + path + "): " + problem);
    logWarning(status.error, "; it plays silently");
    return clip;
  }
  clip->path_ = path;
  clip->frequency_ = f.frequency;
  clip->channels_ = f.channels;
  clip->length_ = float(f.seconds);
  clip->silent_ = false;
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::load(const std::string& name) { return Assets::load<AudioClip>(name); }

}  // namespace hc
