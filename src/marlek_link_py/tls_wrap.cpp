// TlsCertificateInfo, TlsVerificationResult and TlsConfiguration, and the
// two TLS methods of MarlekLink: the trust settings a script gives the link
// and the report of the last certificate check.

#include "marlek_link_py/data_text.hpp"
#include "marlek_link_py/link_wrap.hpp"

#include "marlek_link/marlek_link.hpp"
#include "marlek_link_json/tls_configuration.hpp"
#include "marlek_link_json/tls_verification_result.hpp"

#include <pybind11/chrono.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// The core link guards its stored configuration and its verification
// record with its own lock, which it holds only for moments (connect reads
// the one and replaces the other under it), so both calls keep the
// interpreter lock.
void setConfiguration(MarlekLink& link, const TlsConfiguration& configuration)
{
    // Forwards to the core link, whose stored setting is what the next connect reads under the
    // core's lock.
    link.sslSetTlsConfiguration(configuration);
}

// Returns the record by value, so pybind11 gives the script a new TlsVerificationResult of its
// own; a later connect that replaces the link's record does not change an object the script
// already holds.
TlsVerificationResult lastVerificationResult(const MarlekLink& link)
{
    return link.sslGetlastVerificationResult();
}

} // namespace

// Registers the three TLS value types on m. Text members go through dataTextField getters, and
// through textFieldSetter setters on TlsConfiguration. Numeric, flag and time members use
// def_readonly directly.
void register_tls_classes(py::module_& m)
{
    // Every property here is read-only, so a script can inspect a certificate record but not
    // change it.
    py::class_<TlsCertificateInfo>(m, "TlsCertificateInfo")
        .def_property_readonly("subject_dn", dataTextField(&TlsCertificateInfo::subject_dn))
        .def_property_readonly("issuer_dn", dataTextField(&TlsCertificateInfo::issuer_dn))
        .def_property_readonly("common_name", dataTextField(&TlsCertificateInfo::common_name))
        .def_readonly("valid_from", &TlsCertificateInfo::valid_from)
        .def_readonly("valid_until", &TlsCertificateInfo::valid_until)
        .def_readonly("is_expired", &TlsCertificateInfo::is_expired)
        .def_property_readonly("serial_number", dataTextField(&TlsCertificateInfo::serial_number))
        .def_property_readonly("sha256_fingerprint", dataTextField(&TlsCertificateInfo::sha256_fingerprint))
        .def_property_readonly("public_key_type", dataTextField(&TlsCertificateInfo::public_key_type))
        .def_readonly("public_key_bits", &TlsCertificateInfo::public_key_bits)
        .def_property_readonly("sans", dataTextField(&TlsCertificateInfo::sans))
        .def_property_readonly("pem_string", dataTextField(&TlsCertificateInfo::pem_string));

    // chain gives views of the records inside the result, each keeping the
    // result alive.
    py::class_<TlsVerificationResult>(m, "TlsVerificationResult")
        .def_readonly("trusted_by_system", &TlsVerificationResult::trusted_by_system)
        .def_readonly("error_depth", &TlsVerificationResult::error_depth)
        .def_readonly("openssl_error_code", &TlsVerificationResult::openssl_error_code)
        .def_property_readonly("error_message", dataTextField(&TlsVerificationResult::error_message))
        .def_readonly("chain", &TlsVerificationResult::chain);

    // The constructor takes the three lists and the host name by value and moves them into
    // TlsConfiguration by aggregate initialisation, which fills members in declaration order.
    // Three of the fields share the type std::vector<std::string>, so reordering the struct's
    // members would silently swap fields rather than fail to compile. Each keyword defaults to
    // empty, so TlsConfiguration() gives a configuration with no CA files, certificates,
    // fingerprints or host name.
    py::class_<TlsConfiguration>(m, "TlsConfiguration")
        .def(py::init([](std::vector<std::string> caFiles, std::vector<std::string> caCertificates,
                         std::vector<std::string> fingerprints, std::string hostname) {
                 // Example: TlsConfiguration(trusted_cert_fingerprints=["AB:CD:...:EF"]) fills
                 // only the fingerprint list and leaves the other three fields empty.
                 return TlsConfiguration{std::move(caFiles), std::move(caCertificates), std::move(fingerprints),
                                         std::move(hostname)};
             }),
             py::arg("trusted_ca_files") = std::vector<std::string>{},
             py::arg("trusted_ca_certificates") = std::vector<std::string>{},
             py::arg("trusted_cert_fingerprints") = std::vector<std::string>{},
             py::arg("certificate_hostname") = std::string{},
             "\n    Bundles all TLS trust and validation parameters for a connection.\n\n"
             "    Pass an instance to :meth:`marlek_link.MarlekLink.ssl_set_tls_configuration` before connecting\n"
             "    with the :attr:`marlek_link.MarlekLinkConnectionFlags.USE_SSL` flag.\n\n"
             "    :param trusted_ca_files: Paths to trusted CA certificates in PEM format, loaded from disk.\n"
             "    :param trusted_ca_certificates: CA certificates given directly as PEM text; one entry may hold\n"
             "        several concatenated certificates.\n"
             "    :param trusted_cert_fingerprints: SHA-256 fingerprints of server certificates that are trusted\n"
             "        whatever the chain and host name checks find, upper-case hexadecimal pairs separated by\n"
             "        colons, e.g. ``\"AB:CD:...:EF\"``.\n"
             "    :param certificate_hostname: host name the server certificate is checked against instead of\n"
             "        the host used to connect; only takes effect when the\n"
             "        :attr:`marlek_link.MarlekLinkConnectionFlags.SSL_VERIFY_CUSTOM_HOSTNAME` flag is set.\n")
        .def_property("trusted_ca_files", dataTextField(&TlsConfiguration::trusted_ca_files),
                      textFieldSetter(&TlsConfiguration::trusted_ca_files))
        .def_property("trusted_ca_certificates", dataTextField(&TlsConfiguration::trusted_ca_certificates),
                      textFieldSetter(&TlsConfiguration::trusted_ca_certificates))
        .def_property("trusted_cert_fingerprints", dataTextField(&TlsConfiguration::trusted_cert_fingerprints),
                      textFieldSetter(&TlsConfiguration::trusted_cert_fingerprints))
        .def_property("certificate_hostname", dataTextField(&TlsConfiguration::certificate_hostname),
                      textFieldSetter(&TlsConfiguration::certificate_hostname));
}

// Adds the two TLS methods to the already created link class cls; both bind the free functions
// above, whose first parameter becomes the Python self.
void add_link_tls_methods(LinkClass& cls)
{
    // none(false) stops None from reaching setConfiguration as a reference: pybind11 rejects it
    // with TypeError before the body runs.
    cls.def("ssl_set_tls_configuration", &setConfiguration, py::arg("tls_configuration").none(false),
            "\n    Set the TLS configuration used when connecting with the USE_SSL flag.\n\n"
            "    Configures trusted CA files, in-memory CA certificates, pinned certificate fingerprints and an\n"
            "    optional custom validation host name. Call it before :meth:`connect`.\n\n"
            "    :param tls_configuration: a :class:`marlek_link.TlsConfiguration` object\n");
    // Takes no argument besides self. Because of the by-value return, each call gives a fresh
    // object, so two calls yield distinct Python objects even when their contents match.
    cls.def("ssl_get_last_verification_result", &lastVerificationResult,
            "\n    Get the result of the last TLS verification.\n\n"
            "    It is the result as it stood when the latest :meth:`connect` returned. A connect attempt records\n"
            "    it once the workstation has answered; after a connect that a cancel or Ctrl-C ended earlier, it\n"
            "    is the default result. Safe to call from any thread, also while another one connects.\n\n"
            "    :returns: a :class:`marlek_link.TlsVerificationResult` object\n");
}
