#include "ScriptValues.h"

#include "ScriptVocabulary.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <tinyxml.h>

std::string ChildText(const TiXmlElement* element, const char* name) {
    if (element == nullptr) {
        return {};
    }
    const TiXmlElement* child = element->FirstChildElement(name);
    if (child == nullptr) {
        return {};
    }
    const char* text = child->GetText();
    return text != nullptr ? std::string(text) : std::string();
}

std::string AttributeText(const TiXmlElement* element, const char* name) {
    if (element == nullptr) {
        return {};
    }
    const char* value = element->Attribute(name);
    return value != nullptr ? std::string(value) : std::string();
}

namespace {
// The process locale belongs to the GUI toolkit, which sets it from the user's environment;
// a decimal comma there must not change what "12.5" means in a script.
locale_t ClassicLocale() {
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

float NarrowToFloat(double value) {
    // Out-of-range narrowing is undefined in C++; give what IEEE rounding to nearest gives.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
        const double roundsToInfinity = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
        const float magnitude = std::fabs(value) >= roundsToInfinity ? HUGE_VALF : FLT_MAX;
        return value > 0 ? magnitude : -magnitude;
    }
    return static_cast<float>(value);
}
} // namespace

float ParseTime(const std::string& text) {
    if (text.empty() || text == vocab::pause) {
        return 0;
    }
    return NarrowToFloat(strtod_l(text.c_str(), nullptr, ClassicLocale()));
}

std::string FolderOf(const std::string& path) {
    const auto cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string JoinMediaPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    const char last = folder.back();
    if (last == '\\' || last == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}
