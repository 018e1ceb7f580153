// The tests' own reading of the recorded tracks: the track data file the build
// compiles in, read again here so that what a test expects of the show comes
// from the data and not from the code under test.
#pragma once

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace trackmodel {

class Tracks {
public:
    explicit Tracks(const std::string& path) {
        std::ifstream in(path);
        std::string name;
        int controller = 0;
        long time = 0, raw = 0;
        while (in >> name >> controller >> time >> raw) {
            const double value = controller == 0 ? (raw - 8192) / 8192.0 : double(float(raw / 127.0));
            events_[{name, controller}].push_back({double(time), value});
        }
    }
    bool empty() const { return events_.empty(); }
    // The value of the last event not after t; 0 before the first or for a
    // controller the track lacks.
    double at(const std::string& track, int controller, double t) const {
        auto it = events_.find({track, controller});
        if (it == events_.end()) return 0.0;
        const auto& list = it->second;
        auto after = std::upper_bound(list.begin(), list.end(), t,
                                      [](double time, const std::pair<double, double>& e) { return time < e.first; });
        return after == list.begin() ? 0.0 : std::prev(after)->second;
    }

private:
    std::map<std::pair<std::string, int>, std::vector<std::pair<double, double>>> events_;
};

#ifdef TRACK_DATA_FILE
// The build's track data, read once.
inline const Tracks& tracks() {
    static const Tracks t(TRACK_DATA_FILE);
    return t;
}
#endif

}  // namespace trackmodel
