#include "support/case_name.hpp"

#include <cctype>

std::string caseName(std::size_t index, std::string_view text)
{
    // Enough to tell the cases of a table apart at a glance.
    constexpr std::size_t longest = 48;
    std::string name = std::to_string(index);
    bool gap = true;
    for (const char c : text) {
        if (name.size() >= longest) {
            break;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            if (gap) {
                name += '_';
            }
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    // A name of digits alone would read as an index, which CMake's test
    // discovery replaces with the case's bytes.
    if (name.find('_') == std::string::npos) {
        name += "_without_letters";
    }
    return name;
}
