// gen-city DESCRIPTION GENERATED_DIR: builds the city of the GamePlay scene from its compact
// description (assets/city/city.json) into GENERATED_DIR/templates/city/City.json.
//
// Exit status: 0 when written, 1 when the description is bad or the file cannot be written,
// 2 for a bad command line. The file is replaced only when its content changes, so a build
// that did not change the description does not bake the navigation mesh again.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/city/city_generator.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "Usage: gen-city DESCRIPTION GENERATED_DIR\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "gen-city: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string out, error;
  hc::citygen::Summary summary;
  if (!hc::citygen::generate(text.str(), out, summary, error)) {
    std::cerr << "gen-city: " << argv[1] << ": " << error << "\n";
    return 1;
  }
  namespace fs = std::filesystem;
  const fs::path file = fs::path(argv[2]) / "templates" / "city" / "City.json";
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::string old;
  if (std::ifstream prev(file, std::ios::binary); prev) {
    std::stringstream s;
    s << prev.rdbuf();
    old = s.str();
  }
  if (old != out) {
    const fs::path temp = file.string() + ".tmp";
    std::ofstream o(temp, std::ios::binary);
    o << out;
    o.close();
    if (!o || (fs::rename(temp, file, ec), ec)) {
      std::cerr << "gen-city: cannot write " << file.string() << "\n";
      return 1;
    }
  }
  std::cout << "gen-city: " << summary.buildings << " buildings, " << summary.climbableFaces << " climbable faces, "
            << summary.civilians << " civilians, " << summary.cars << " cars, " << summary.props << " props, "
            << summary.objects << " objects\n";
  return 0;
}
