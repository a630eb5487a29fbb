/*
 * Registers a DNS-SD service with the system daemon and services the registration from Qt's event
 * loop. advertise() drops any earlier registration, opens a new one and watches its socket; each
 * readable event lets the library process a reply. A build without ZENTRA_HAVE_DNS_SD gets the
 * null advertiser from the same factory.
 */
#include "app/review/service_advertiser.h"

#ifdef ZENTRA_HAVE_DNS_SD
#include <dns_sd.h>

#include <QSocketNotifier>
#include <QtEndian>
#endif

namespace zentra {

#ifdef ZENTRA_HAVE_DNS_SD
namespace {

void DNSSD_API registrationReply(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType, const char*, const char*, const char*,
                                 void*) {}

class DnsSdAdvertiser final : public ServiceAdvertiser {
public:
    ~DnsSdAdvertiser() override { stop(); }

    bool advertise(const QString& name, const QString& type, std::uint16_t port) override {
        stop();
        const QByteArray serviceName = name.toUtf8();
        const QByteArray serviceType = type.toUtf8();
        // The library expects the port in network byte order: 8080 is 0x1F90, which a
        // little-endian machine has to pass as 0x901F.
        const DNSServiceErrorType error =
            DNSServiceRegister(&ref_, 0, 0, serviceName.constData(), serviceType.constData(), "local.", nullptr,
                               qToBigEndian(port), 0, nullptr, registrationReply, nullptr);
        if (error != kDNSServiceErr_NoError) {
            ref_ = nullptr;
            return false;
        }
        // The service answers on its own socket; reading it keeps the registration alive.
        notifier_ = std::make_unique<QSocketNotifier>(DNSServiceRefSockFD(ref_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
            if (ref_ && DNSServiceProcessResult(ref_) != kDNSServiceErr_NoError) stop();
        });
        return true;
    }

    void stop() override {
        // The notifier goes first because deallocating the reference closes the socket it watches.
        // Clearing ref_ afterwards lets stop() run again, as advertise() and the destructor both
        // do, without freeing twice.
        notifier_.reset();
        if (ref_) DNSServiceRefDeallocate(ref_);
        ref_ = nullptr;
    }

private:
    DNSServiceRef ref_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<ServiceAdvertiser> makeSystemServiceAdvertiser() { return std::make_unique<DnsSdAdvertiser>(); }
#else
std::unique_ptr<ServiceAdvertiser> makeSystemServiceAdvertiser() { return std::make_unique<NullServiceAdvertiser>(); }
#endif

}  // namespace zentra
