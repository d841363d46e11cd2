// The one place that uses OpenCC.
#include "web/text_conversions.h"

#include "files/codepage.h"

#include <mutex>
#include <opencc/opencc.h>

namespace selvana::web
{

namespace
{

std::string untilZero(const std::string &text)
{
    return text.substr(0, text.find('\0'));
}

// OpenCC's traditional-to-simplified converter, open while the object lives.
class SimplifyingConverter
{
  public:
    SimplifyingConverter() : handle_(opencc_open("t2s.json")) {}
    ~SimplifyingConverter()
    {
        if (isOpen())
            opencc_close(handle_);
    }
    SimplifyingConverter(const SimplifyingConverter &) = delete;
    SimplifyingConverter &operator=(const SimplifyingConverter &) = delete;
    bool isOpen() const { return handle_ != reinterpret_cast<opencc_t>(-1); }
    opencc_t handle() const { return handle_; }

  private:
    opencc_t handle_;
};

// Traditional to simplified Chinese with OpenCC's t2s tables; the converter is opened on first
// use and kept until the process ends (opening it loads the dictionaries). Without the tables
// the text stays as it is.
std::string traditionalToSimplified(const std::string &utf8)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    static const SimplifyingConverter converter;
    if (!converter.isOpen())
        return utf8;
    char *converted = opencc_convert_utf8(converter.handle(), utf8.data(), utf8.size());
    if (!converted)
        return utf8;
    std::string out(converted);
    opencc_convert_utf8_free(converted);
    return out;
}

} // namespace

std::string utf8ToGbk(const std::string &text)
{
    return files::convertText(untilZero(text), "UTF-8", "CP936", files::Unconvertible::question)
        .value_or("");
}

std::string big5ToSimplifiedGbk(const std::string &text)
{
    std::string utf8 =
        files::convertText(untilZero(text), "CP950", "UTF-8", files::Unconvertible::stop)
            .value_or("");
    return files::convertText(traditionalToSimplified(utf8), "UTF-8", "CP936",
                              files::Unconvertible::stop)
        .value_or("");
}

} // namespace selvana::web
