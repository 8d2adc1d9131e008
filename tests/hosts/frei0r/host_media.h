#pragma once
// What the plugin hosts' tests share: a temporary folder, frame sequences as
// PNG files, the zkefx command as the reference, and the environment under
// which outside programs (ffmpeg, gst-launch-1.0) load plugins built with a
// sanitizer.

#include <string>
#include <vector>

#include "tests/hosts/cli/command.h"
#include "tests/hosts/cli/media_files.h"

namespace zk::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
};

// Writes `frames` as PREFIX_0001.png, PREFIX_0002.png ... in `dir`.
void writeFrames(const TempDir& dir, const std::string& prefix, const std::vector<Picture>& frames);
std::vector<Picture> readFrames(const TempDir& dir, const std::string& prefix, size_t count);

// `zkefx render ARGS... -i in_%04d.png -o out_%04d.png --frames N` on `frames`
// (in a user configuration of its own, so no stored setting reaches it).
// Fails the calling test when the command fails.
std::vector<Picture> zkefxRender(const TempDir& dir, const std::vector<Picture>& frames,
                                 const std::vector<std::string>& args);

// NAME=VALUE entries for an outside program that loads a plugin of this build:
// in a sanitizer build, the sanitizer's runtime must be loaded first. With
// `reportRaces` false the thread sanitizer keeps its reports to itself: in a
// program whose libraries are not instrumented (GLib, GStreamer) it cannot see
// their synchronisation, so its reports there say nothing about this project
// (the in-process tests check the plugins' threads).
std::vector<std::string> pluginLoaderEnvironment(bool reportRaces = true);

// Random pictures, one seed each.
std::vector<Picture> randomFrames(int width, int height, size_t count, uint32_t seed);

}  // namespace zk::test
