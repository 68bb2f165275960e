#include "format.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "i18n.h"

namespace fmt {
namespace {

// Binary multiples under the names users know them by.
constexpr const char* UNITS[] = {"B", "KB", "MB", "GB", "TB", "PB"};
constexpr int kUnitCount = sizeof(UNITS) / sizeof(UNITS[0]);

constexpr double MIN = 60;
constexpr double HOUR = 3600;
constexpr double DAY = 86400;
constexpr double WEEK = 604800;
constexpr double MONTH = 2629800;  // 30.4375 days
constexpr double YEAR = 31557600;  // 365.25 days

// `digits` with `sep` before every run of three from the right: 1234567 -> 1,234,567.
std::string group_digits(std::string_view sep, std::string_view digits) {
    if (sep.empty() || digits.size() <= 3) return std::string(digits);
    std::string out;
    out.reserve(digits.size() + sep.size() * (digits.size() / 3));
    size_t first = digits.size() % 3;
    if (first == 0) first = 3;
    out.append(digits.substr(0, first));
    for (size_t i = first; i < digits.size(); i += 3) {
        out.append(sep);
        out.append(digits.substr(i, 3));
    }
    return out;
}

// A number as printf prints it in the "C" locale, unsigned, in the marks of the current language.
std::string localize_number(std::string_view plain) {
    const I18n::NumberFormat marks = I18n::instance().number_format();
    const size_t point = plain.find_first_of(".,");
    const std::string_view integer = plain.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : plain.substr(point + 1);
    std::string out = group_digits(marks.group, integer);
    if (!fraction.empty()) {
        out.append(marks.decimal);
        out.append(fraction);
    }
    return out;
}

std::string bytes_with(int64_t value, int max_decimals) {
    double v = value < 0 ? 0.0 : static_cast<double>(value);
    int unit = 0;
    // The unit is chosen on the unrounded value, so 1048575 reads "1,024 KB", not "1.00 MB".
    while (v >= 1024.0 && unit < kUnitCount - 1) {
        v /= 1024.0;
        ++unit;
    }
    const int decimals = unit < 2 ? 0 : max_decimals;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return localize_number(buf) + " " + UNITS[unit];
}

// `diff` / `unit` to the nearest whole number, halves away from zero.
int64_t round_div(double diff, double unit) {
    return static_cast<int64_t>(std::round(diff / unit));
}

}  // namespace

std::string bytes(int64_t value) {
    return bytes_with(value, 2);
}

std::string bytes_short(int64_t value) {
    return bytes_with(value, 1);
}

std::string count(int64_t value) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    if (buf[0] == '-') return "-" + localize_number(buf + 1);
    return localize_number(buf);
}

std::string relative(int64_t unix_time) {
    return relative(unix_time, std::time(nullptr));
}

std::string relative(int64_t unix_time, int64_t now) {
    if (unix_time == 0) return std::string();
    const I18n& i18n = I18n::instance();
    int64_t diff = 0;
    // A corrupt time far before the epoch would overflow the subtraction; it is simply very old.
    if (__builtin_sub_overflow(now, unix_time, &diff)) diff = unix_time < 0 ? INT64_MAX : INT64_MIN;
    if (diff <= 44) return i18n.tr("just now");

    const double d = static_cast<double>(diff);
    const char* phrase;
    double unit;
    if (d < 45 * MIN) {
        phrase = "%s minute ago";  // %s: a whole number of minutes
        unit = MIN;
    } else if (d < 22 * HOUR) {
        phrase = "%s hour ago";  // %s: a whole number of hours
        unit = HOUR;
    } else if (d < 6 * DAY) {
        phrase = "%s day ago";  // %s: a whole number of days
        unit = DAY;
    } else if (d < 4 * WEEK) {
        phrase = "%s week ago";  // %s: a whole number of weeks
        unit = WEEK;
    } else if (d < 11 * MONTH) {
        phrase = "%s month ago";  // %s: a whole number of months
        unit = MONTH;
    } else {
        phrase = "%s year ago";  // %s: a whole number of years
        unit = YEAR;
    }
    // The number picks the phrase's plural form: "1 Stunde", "3 Stunden"; "2 минуты", "5 минут".
    const int64_t n = round_div(d, unit);
    return i18n.trn(phrase, n, count(n).c_str());
}

}  // namespace fmt
