#pragma once
// The stage and error messages of a compilation, in the order they were added, with an optional
// listener that hears each one as it is added (on the compiling thread).

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace vtb {

class JobMessages {
  public:
    using Listener = std::function<void(std::string_view)>;

    JobMessages& operator+=(std::string_view message) {
        text_ += message;
        if (listener_)
            listener_(message);
        return *this;
    }

    [[nodiscard]] const std::string& text() const { return text_; }
    void setListener(Listener listener) { listener_ = std::move(listener); }

  private:
    std::string text_;
    Listener listener_;
};

} // namespace vtb
