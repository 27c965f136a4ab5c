// What the address echo and GeoIP services answer, and web addresses.
#include "core/metrics/public_location.h"
#include "core/net/url.h"
#include "fuzz_input.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // There are six choices: the first four read addresses, the fifth reads GeoIP answers, and
    // default takes choice 5 for web addresses.
    const auto [choice, text] = fuzz::select(data, size, 6);
    switch (choice) {
        case 0: {
            if (const auto address = metrics::parse_ip_address(text)) {
                // The canonical text reads back as the same address.
                const auto again = metrics::parse_ip_address(metrics::ip_to_string(*address));
                // Both the family flag and the raw bytes must match, so a read that changes family
                // between the two texts fails the property.
                fuzz::require(again && again->v6 == address->v6 && again->bytes == address->bytes,
                              "an address survives its canonical text");
                (void)metrics::is_globally_routable(*address);
            }
            break;
        }
        case 1:
            (void)metrics::kept_address(metrics::ip_from_json_echo(text));
            break;
        case 2:
            (void)metrics::kept_address(metrics::ip_from_text_echo(text));
            break;
        case 3:
            (void)metrics::kept_address(metrics::ip_from_trace(text));
            break;
        case 4: {
            // The same answer is read as coming from each service index, 0 to 4.
            for (std::size_t service = 0; service < 5; ++service) (void)metrics::geo_record_from_answer(service, text);
            break;
        }
        default: {
            if (const auto url = net::split_url(text)) {
                const auto again = net::split_url(url->text());
                // Printing a split address and splitting it again must give the same printed text,
                // a fixed point after one round.
                fuzz::require(again && again->text() == url->text(), "a split address splits again the same");
                (void)net::resolve_location(*url, text);
            }
            break;
        }
    }
    return 0;
}
