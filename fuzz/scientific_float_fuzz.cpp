// Arithmetic, rounding, conversions and formatting on arbitrary prefixes and powers (NaN, infinities,
// subnormals and unnormalised values included): only the documented errors may come out, and the
// sanitizers must stay quiet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "numbers/extensions.hpp"
#include "numbers/kilo_formatter.hpp"

using Scivex::FloatingPoint::DivideByZeroException;
using Scivex::FloatingPoint::Extensions;
using Scivex::FloatingPoint::ScientificFloat;

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    template <class T>
    T Take() {
        T v{};
        const std::size_t n = size < sizeof(T) ? size : sizeof(T);
        std::memcpy(&v, data, n);
        data += n;
        size -= n;
        return v;
    }
};

// Raw parts through the setters, so nothing is normalised away.
ScientificFloat Raw(Reader& in) {
    ScientificFloat v;
    v.SetPrefix(in.Take<float>());
    v.SetPower(in.Take<std::int32_t>());
    return v;
}

template <class F>
void Guarded(F f) {
    try {
        f();
    } catch (const DivideByZeroException&) {
    } catch (const std::invalid_argument&) {  // a result that does not normalise
    } catch (const std::out_of_range&) {      // Scientify of a non-finite value
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const ScientificFloat a = Raw(in);
    const ScientificFloat b = Raw(in);
    const auto digits = in.Take<std::int8_t>();
    const auto places = in.Take<std::uint8_t>();
    const auto coins = in.Take<std::int64_t>();

    Guarded([&] { (void)(a + b); });
    Guarded([&] { (void)(a - b); });
    Guarded([&] { (void)(a * b); });
    Guarded([&] { (void)(a / b); });
    Guarded([&] { (void)(a % b); });
    Guarded([&] { (void)ScientificFloat(a.Prefix(), a.Power()); });
    Guarded([&] { (void)ScientificFloat(static_cast<double>(a)); });
    Guarded([&] { (void)ScientificFloat(static_cast<long double>(static_cast<double>(b))); });
    Guarded([&] { (void)Extensions::Random(a, b.Prefix(), a.Prefix()); });
    (void)(a < b);
    (void)(a >= b);
    (void)(a == b);
    (void)ScientificFloat::Max(a, b);
    (void)static_cast<std::uint64_t>(a);
    (void)a.ToString();
    (void)Extensions::Beautify(a, places);
    (void)Extensions::Beautify(b, places % 4);
    (void)Extensions::Round(a, digits);  // last use of a: it changes in place
    (void)Extensions::FloorToInt(b, digits);

    const auto small = static_cast<std::int32_t>(coins);
    if (Scivex::FloatingPoint::KiloFormatter::KiloFormat(small) !=
        Scivex::FloatingPoint::KiloFormatter::KiloFormat(std::int64_t{small}))
        std::abort();
    (void)Scivex::FloatingPoint::KiloFormatter::KiloFormat(coins);
    return 0;
}
