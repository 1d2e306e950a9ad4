// Checks a screenshot: not blank, and the expected colours at given pixels (from the top-left).
//   screenshot-check FILE X Y R G B [X Y R G B ...]     (channels 0..255, tolerance 40)
#include <cstdio>
#include <cstdlib>
#include <cstdlib>

#include <stb_image.h>

int main(int argc, char** argv) {
  // After the file name come groups of five, so argc 7 means one pixel and argc 2 tests for
  // blankness alone.
  if (argc < 2 || (argc - 2) % 5 != 0) {
    std::fprintf(stderr, "usage: screenshot-check FILE [X Y R G B]...\n");
    return 2;
  }
  int w = 0, h = 0, n = 0;
  // The final 3 forces three bytes per pixel whatever the file holds, as the index arithmetic
  // below needs; n gets the file's own channel count.
  unsigned char* px = stbi_load(argv[1], &w, &h, &n, 3);
  if (!px) {
    std::fprintf(stderr, "screenshot-check: %s is not a readable image\n", argv[1]);
    return 1;
  }
  bool varied = false;
  // Compares every byte with the same channel of the first pixel, stopping at the first
  // difference.
  for (long i = 3; i < long(w) * h * 3 && !varied; ++i) varied = px[i] != px[i % 3];
  int failures = 0;
  if (!varied) {
    std::fprintf(stderr, "screenshot-check: %s is blank (one colour)\n", argv[1]);
    ++failures;
  }
  for (int a = 2; a + 4 < argc; a += 5) {
    int x = std::atoi(argv[a]), y = std::atoi(argv[a + 1]);
    int want[3] = {std::atoi(argv[a + 2]), std::atoi(argv[a + 3]), std::atoi(argv[a + 4])};
    if (x < 0 || y < 0 || x >= w || y >= h) {
      std::fprintf(stderr, "screenshot-check: (%d, %d) is outside the %dx%d image\n", x, y, w, h);
      ++failures;
      continue;
    }
    // In an image 100 pixels wide, (2, 1) starts at byte (100 + 2) * 3 = 306.
    const unsigned char* p = px + (long(y) * w + x) * 3;
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(p[c]) - want[c]) > 40) {
        std::fprintf(stderr, "screenshot-check: (%d, %d) is %d %d %d, expected %d %d %d\n", x, y, p[0], p[1], p[2],
                     want[0], want[1], want[2]);
        ++failures;
        // One failure per pixel is enough, as the message already prints all three channels.
        break;
      }
  }
  stbi_image_free(px);
  if (failures == 0) std::printf("screenshot-check: %s %dx%d ok\n", argv[1], w, h);
  return failures ? 1 : 0;
}
