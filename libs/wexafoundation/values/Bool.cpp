#include "wexafoundation/values/Bool.h"

#include "wexafoundation/text/StringAppender.h"

namespace wexafoundation {
namespace impl {

class Bool final : public IWexaBool {
public:
    explicit Bool(bool value) : m_value(value) {}

    bool BoolValue() const override { return m_value; }
    void Describe(IWexaStringAppender& out) const override { out.AppendAscii(m_value ? "true" : "false"); }

private:
    const bool m_value;
};

}  // namespace impl

IWexaBool* IWexaBool::True() {
    static Immortal<impl::Bool> value(true);
    return value.get();
}

IWexaBool* IWexaBool::False() {
    static Immortal<impl::Bool> value(false);
    return value.get();
}

}  // namespace wexafoundation
