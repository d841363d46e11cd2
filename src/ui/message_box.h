#pragma once
// The station's message box, one at a time.

#include <functional>
#include <string>

namespace selvana::ui
{

// The objectName of the station's message box.
inline constexpr char messageBoxName[] = "信息框";

class StationMessages
{
  public:
    // The text, title "信息：", one button "确定", no icon, modal for all station windows,
    // centred over the station window the user sees. While one is open, another message is
    // dropped (a command key repeated before the box took the keyboard).
    void show(const std::string &text);
    bool isOpen() const;

    // A seam for tests (never used by the station itself): when set, messages go to the
    // handler instead of a modal box.
    void setHandler(std::function<void(const std::string &)> handler);

  private:
    std::function<void(const std::string &)> handler_;
    bool open_ = false;
};

} // namespace selvana::ui
