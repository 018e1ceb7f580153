#include "util/angle.h"

namespace util::angle {

double wrapAngle(double x) {
    // Multiplying by the stored reciprocal is part of the rule: dividing by
    // 2pi would round differently.
    const double y = x * 0.15915494309189535;
    return (y - std::floor(y)) * 6.283185307179586;
}

double fracDouble(double x) { return x - std::floor(x); }

float doubleToFloat(double x) { return static_cast<float>(x); }

double floatToDouble(float x) { return static_cast<double>(x); }

Ordering invertOrdering(Ordering o) {
    switch (o) {
        case Ordering::Less: return Ordering::Greater;
        case Ordering::Greater: return Ordering::Less;
        case Ordering::Equal: break;
    }
    return Ordering::Equal;
}

}  // namespace util::angle
