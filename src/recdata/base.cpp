/*
 * Implements Ev's text form and reading on top of the util helpers, the raw-value decoding of the
 * track data file, and list building from the compiled-in arrays.
 */
#include "recdata/base.h"

#include "util/shortest.h"
#include "util/text_form.h"

namespace recdata::base {

std::string showEv(const Ev& ev, int precedence) {
    // Precedence 11 or above adds the surrounding parentheses.
    return util::showParen(precedence >= 11, "Ev {ev_time = " + util::showFloat(ev.ev_time) +
                                                  ", ev_value = " + util::showFloat(ev.ev_value) + "}");
}

std::ostream& operator<<(std::ostream& out, const Ev& ev) { return out << showEv(ev); }

std::optional<Ev> readEv(std::string_view text) {
    return util::readEnclosed(text, [](util::TokenReader& r) -> std::optional<Ev> {
        // Tokens must come in this exact order, and any mismatch yields nullopt.
        if (!r.token("Ev") || !r.token("{") || !r.token("ev_time") || !r.token("=")) return std::nullopt;
        auto time = r.number();
        if (!time || !r.token(",") || !r.token("ev_value") || !r.token("=")) return std::nullopt;
        auto value = r.number();
        if (!value || !r.token("}")) return std::nullopt;
        return Ev{*time, *value};
    });
}

float decodeRaw(int controller, int raw) {
    // Both operands are exact floats, so one float division rounds k/127 once.
    if (controller == 0) return static_cast<float>(raw - 8192) / 8192.0f;
    // Raw 127 gives 1.0 and 64 gives the float nearest 64/127.
    return static_cast<float>(raw) / 127.0f;
}

EventList makeEventList(const float* times, const float* values, std::size_t count) {
    EventList list;
    list.reserve(count);
    // Both arrays must hold count entries; order is kept.
    for (std::size_t i = 0; i < count; ++i) list.push_back(Ev{times[i], values[i]});
    return list;
}

}  // namespace recdata::base
