#include "product_source.h"

#include "platform/instance.h"

namespace net {

namespace {

platform::Instance<ProductSource> &holder()
{
    static platform::Instance<ProductSource> instance([] { return std::make_unique<FixedProductSource>(); });
    return instance;
}

} // namespace

ProductSource &productSource()
{
    return holder().get();
}

std::unique_ptr<ProductSource> setProductSource(std::unique_ptr<ProductSource> replacement)
{
    return holder().replace(std::move(replacement));
}

} // namespace net
