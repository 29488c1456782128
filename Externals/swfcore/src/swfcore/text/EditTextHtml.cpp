// HTML text: tags change the style of the runs the layout appends.
#include <cctype>
#include <cstring>
#include <string>

#include "swfcore/text/EditTextCharacter.h"

namespace swfcore {

void EditTextCharacter::parseHtml()
{
    TextStyle style;
    style.font = font;
    style.size = int32_t(textHeight);
    style.color = textColor;
    const char* s = mHtmlText.c_str();
    std::string run;
    const auto flush = [&]() {
        if (!run.empty()) {
            addTextRun(String(run.c_str(), int32_t(run.size())), style, true);
            run.clear();
        }
    };
    while (*s != 0) {
        if (*s != '<') {
            run += *s++;
            continue;
        }
        const char* end = std::strchr(s, '>');
        if (end == nullptr) {
            run += s;
            break;
        }
        flush();
        s = end + 1;
    }
    flush();
}

}  // namespace swfcore
