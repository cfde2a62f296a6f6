#include "wexafoundation/values/Null.h"

#include "wexafoundation/text/StringAppender.h"

namespace wexafoundation {
namespace impl {

class Nil final : public IWexaNull {
public:
    void Describe(IWexaStringAppender& out) const override { out.AppendAscii("null"); }
};

}  // namespace impl

IWexaNull* IWexaNull::Null() {
    static Immortal<impl::Nil> value;
    return value.get();
}

}  // namespace wexafoundation
