// The sound layer loaded with the test double, each test starting from a
// fresh layer state and the double's default settings.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bass_double.h"
#include "child.h"
#include "files/demo_path.h"
#include "sound/native_sound.h"

namespace soundtest {

class WithDouble : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* key : {"TV_BASS_VERSION", "TV_BASS_DEVICES", "TV_BASS_INIT", "TV_BASS_INIT_ERROR",
                                "TV_BASS_BUFFER_MS", "TV_BASS_UPDATE_MS", "TV_BASS_OPEN", "TV_BASS_OPEN_ERROR",
                                "TV_BASS_LENGTH_MS", "TV_BASS_LENGTH_BYTES", "TV_BASS_POSITION_BYTES",
                                "TV_BASS_POSITION_MS", "TV_BASS_SPEED", "TV_BASS_HOLD_MS", "TV_BASS_CONTROL",
                                "TV_BASS_READS"})
            unsetenv(key);
        setenv("TV_BASS_LOG", tmp.file("calls").c_str(), 1);
        files::demo_path::demoPathVar().write(TARVELON_BASS_DOUBLE_DIR);
        using namespace sound::native;
        snd_stream = 0;
        snd_num_devices = snd_last_error = snd_latency_samples = snd_stream_length_ms = 0;
        snd_buffer_ms = snd_update_ms = 0.0f;
    }

    void TearDown() override {
        if (sound::native::snd_library) sound::native::snd_shutdown();
        unsetenv("TV_BASS_LOG");
    }

    // The calls the double has seen, one line each.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::istringstream in(testsupport::readFile(tmp.file("calls")));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    void forgetCalls() const { tmp.write("calls", ""); }

    // Loads the double and opens a stream, with no latency unless set.
    void openStream() {
        using namespace sound::native;
        ASSERT_EQ(snd_startup(), 1);
        ASSERT_EQ(snd_init_device(1), 1);
        ASSERT_EQ(snd_open_file("/music/zaj2.ogg"), 1);
    }

    std::string handle() const { return std::to_string(sound::native::snd_stream); }

    testsupport::TempDir tmp;
};

}  // namespace soundtest
