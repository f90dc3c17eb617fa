// Saving a DC dataset whose column name is 1 MiB of "]]>", which the text
// table has to cut into one CDATA section per "]]>", against the same save
// with a plain name of the same size. A save that searches the rest of the
// text again for every section grows with the square of the name; a linear
// one stays within a few times the plain save.

#include "side_by_side.hpp"

#include "marlek_json_common/json_common/protocol/livedataheader.hpp"
#include "marlek_link_json/jobs/common/jobinfo.hpp"
#include "marlek_link_json/jobs/dc/dataset/dc_dataset.hpp"
#include "marlek_link_json/xml/mxml_exporter.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int rounds = 7;
constexpr std::size_t nameSize = 1 << 20;

std::string repeated(const std::string& piece)
{
    std::string text;
    while (text.size() < nameSize) {
        text += piece;
    }
    text.resize(nameSize);
    return text;
}

DcDataset datasetNamed(const std::string& name)
{
    const LiveDataHeader header("Cyclic Voltammetry", "CV", {{name, "V"}, {"current", "A"}});
    return DcDataset(header, JobInfo(), {{0.0, 1.0}, {0.5, -0.25}});
}

} // namespace

int main()
{
    std::size_t sink = 0;
    const MXml::MXmlExporter exporter;
    const DcDataset sectionEnds = datasetNamed(repeated("]]>"));
    const DcDataset plain = datasetNamed(repeated("abc"));
    const auto save = [&](const DcDataset& dataset) {
        const auto text = exporter.serializeAsFileStandalone(dataset, "");
        sink += text ? text->size() : 0;
    };
    bench::compare(
        "DC dataset saved as file text, 1 MiB column name (ms)",
        {"name of \"]]>\"", [&] { save(sectionEnds); }},
        {"plain name", [&] { save(plain); }}, rounds, [](double seconds) { return seconds * 1e3; }, "ms");
    std::printf("(%zu bytes written)\n", sink);
    return 0;
}
