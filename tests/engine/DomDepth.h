#pragma once

#include <algorithm>
#include <tinyxml.h>

// How deep the XML reader nested the elements it built below `node`: the depth the nesting
// scan must never undercount. Shared by the scan's tests and its differential fuzz target.
inline int DomDepth(const TiXmlNode* node) {
    int deepest = 0;
    for (const TiXmlNode* child = node->FirstChild(); child != nullptr;
         child = child->NextSibling()) {
        if (child->ToElement() != nullptr) {
            deepest = std::max(deepest, 1 + DomDepth(child));
        }
    }
    return deepest;
}
