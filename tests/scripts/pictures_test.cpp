// scripts/pictures makes a picture of the show at a held show time into
// docs/, a PNG of the size asked for, and leaves nothing in its temporary
// folder. A show time is decimal milliseconds (leading zeros allowed);
// anything else is refused before anything is built. It waits its turn to
// build, works in its own clone whatever CDPATH says, and replaces a picture
// only with a whole new one. It runs as it is, from a copy of the tree whose
// build step does nothing and whose build folder holds the show and the
// audio library's double.
#include <child.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bass_double.h"
#include "script_tree.h"

namespace {

namespace fs = std::filesystem;

using scripttree::bigEndian;

void installTool(const testsupport::TempDir& tree, const std::string& name, const std::string& script) {
    tree.write("bin/" + name, script);
    fs::permissions(tree.file("bin/" + name), fs::perms::owner_all, fs::perm_options::add);
}

// The names in tmp/, folders with what is in them.
std::vector<std::string> leftIn(const testsupport::TempDir& tree) {
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(tree.file("tmp")))
        left.push_back(fs::relative(e.path(), tree.file("tmp")));
    return left;
}

TEST(Pictures, MakesThePicturesAskedForOrRefusesBeforeBuilding) {
    const std::string waiting = "waiting for another build in build/ to end\n";
    const auto refused = [](const std::string& arg) {
        return "pictures: a show time is a whole number of milliseconds, not '" + arg + "'\n";
    };
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::vector<std::string> docs;
        std::optional<std::string> err = {};
        std::function<void(const testsupport::TempDir&)> prepare = {};
        bool lockHeld = false;
        // Typed at the clone's root, reached by a path with a space, with
        // CDPATH naming another clone.
        bool typedAtRoot = false;
        // The picture from an earlier run stays.
        bool keepsOld = false;
        // What tmp/ holds at the end; nothing if unset.
        std::function<void(const std::vector<std::string>&)> left = {};
    };
    // A picture from an earlier run, which only a whole new one replaces.
    const std::string old = "an earlier picture";
    const std::vector<Case> cases = {
        // The double's reads file holds the position beside the count: a
        // script that reads one number fails on it.
        {"one picture", {"27998"}, 0, "wrote docs/frame-27998.png\n", {"frame-27998.png"}},
        // Named as the run names its screenshots; not octal.
        {"show times with leading zeros", {"011400", "062098"}, 0,
         "wrote docs/frame-11400.png\nwrote docs/frame-62098.png\n", {"frame-11400.png", "frame-62098.png"}},
        {"a show time written as a float", {"2e3"}, 1, "", {}, refused("2e3")},
        {"a show time that is a word", {"1998", "foo"}, 1, "", {}, refused("foo")},
        {"a show time that is a sum", {"1998+100"}, 1, "", {}, refused("1998+100")},
        {"another build under way", {"27998"}, 0, waiting + "wrote docs/frame-27998.png\n", {"frame-27998.png"}, {},
         {}, true},
        {"typed at the clone's root with CDPATH set", {"27998"}, 0, "wrote docs/frame-27998.png\n",
         {"frame-27998.png"}, {}, {}, false, true},
        // The conversion writes half a picture and fails.
        {"a picture that cannot be converted", {"27998"}, 1, "", {"frame-27998.png"}, {},
         [&](const testsupport::TempDir& tree) {
             tree.write("docs/frame-27998.png", old);
             installTool(tree, "convert",
                         "#!/bin/sh\nfor last; do :; done\nprintf half >\"${last#PNG:}\"\n"
                         "echo 'convert: no space left' >&2\nexit 1\n");
         },
         false, false, true},
        // Someone else makes a folder of the work folder's name first.
        {"the work folder's name taken", {"27998"}, 1, "", {}, {},
         [](const testsupport::TempDir& tree) {
             installTool(tree, "mkdir",
                         "#!/bin/sh\nfor last; do :; done\n"
                         "case $last in */pictures.*)\n"
                         "  /bin/mkdir \"$last\" && : >\"$last/theirs\"\n"
                         "  echo \"mkdir: cannot create directory '$last': File exists\" >&2; exit 1;;\n"
                         "esac\nexec /bin/mkdir \"$@\"\n");
         },
         false, false, false,
         [](const std::vector<std::string>& left) {
             EXPECT_EQ(left.size(), 2u) << "their folder is gone";
             EXPECT_TRUE(std::any_of(left.begin(), left.end(),
                                     [](const std::string& name) { return fs::path(name).filename() == "theirs"; }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::progress(c.name + ": waiting for the script to end");
        testsupport::TempDir tree, other;
        scripttree::copyScripts(tree, {"pictures", "with-xvfb"});
        scripttree::copyScripts(other, {"pictures", "with-xvfb"});
        fs::create_directories(tree.file("build/demo"));
        for (const char* name : {"tarvelon", "stuff.dat"}) {
            const std::string from = testsupport::buildDemoDir() + "/" + name;
            if (!fs::exists(from)) GTEST_SKIP() << "no " << name << " in the build's demo folder";
            testsupport::copyFile(from, tree.file("build/demo/") + name);
        }
        fs::create_directories(tree.file("build/testlib/bass_double"));
        testsupport::copyFile(bassdouble::libraryPath(), tree.file("build/testlib/bass_double/libbass.so"));
        fs::create_directories(tree.file("tmp"));
        fs::create_directories(tree.file("docs"));
        if (c.prepare) c.prepare(tree);
        const testsupport::RunResult r = scripttree::runScript(tree, "pictures", c.args,
                                                               {{"DISPLAY", ""},
                                                                {"TARVELON_ON_XVFB", ""},
                                                                {"PICTURE_SIZE", "80x45"},
                                                                {"TMPDIR", tree.file("tmp")},
                                                                {"PATH", scripttree::searchPath(tree)}},
                                                               c.typedAtRoot, c.lockHeld, other);
        EXPECT_EQ(r.status, c.status) << testsupport::describe(r);
        EXPECT_EQ(r.out, c.out) << testsupport::describe(r);
        if (c.err) {
            EXPECT_EQ(r.err, *c.err) << testsupport::describe(r);
            EXPECT_FALSE(fs::exists(tree.file("cmake-calls"))) << "it built before refusing";
        }
        EXPECT_FALSE(fs::exists(other.file("docs"))) << "it wrote into another clone";

        std::vector<std::string> docs = scripttree::namesIn(tree, "docs");
        std::sort(docs.begin(), docs.end());
        EXPECT_EQ(docs, c.docs);
        for (const std::string& name : docs) {
            SCOPED_TRACE(name);
            const std::string png = tree.read("docs/" + name);
            if (c.keepsOld) {
                EXPECT_EQ(png, old) << "the picture was replaced by a failed one";
                continue;
            }
            // The rows after this one still run.
            if (png.size() < 24u) {
                ADD_FAILURE() << "not a PNG: " << png;
                continue;
            }
            EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
            EXPECT_EQ(png.substr(12, 4), "IHDR");
            EXPECT_EQ(bigEndian(png, 16), 80u);
            EXPECT_EQ(bigEndian(png, 20), 45u);
        }

        if (c.left) {
            c.left(leftIn(tree));
        } else {
            EXPECT_EQ(leftIn(tree), std::vector<std::string>{});
        }
    }
}

}  // namespace
