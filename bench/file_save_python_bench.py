"""Saves of a large dataset (save_as_file_standalone): over an existing
file, as a new file, and into a null device (a node the worker makes in
its own folder, as /dev/null, which is never the target), which is written
in place and so shows the cost of the text and the writes without the
disk's flush. Each
save is timed alone, with the CPU time of the whole process, which a busy
machine disturbs less than the time on the clock. With --against,
other builds of the module (see module_sides.py) make the same saves in the
same rounds; the ratios compare this checkout with each of them.

    python bench/file_save_python_bench.py [--rows N] [--saves S] [--rounds R] [--against NAME=PYTHON ...]
"""

import argparse
import os
import pathlib
import tempfile

import module_sides


def dataset_element(rows):
    """A DC dataset of three columns as the exporter writes its element."""
    lines = "".join(f"{row * 1e-3!r};{(row % 2000) * 5e-4 - 0.5!r};{row * 1.25e-7!r}\n" for row in range(rows))
    return ("<dataset type=\"DC\" job-type-short=\"CV\" job-type=\"Cyclic Voltammetry\"><data-structure>"
            "<column name=\"time\" type=\"double\" unit=\"s\" urn=\"MAIN:1:TIME\"/>"
            "<column name=\"voltage\" type=\"double\" unit=\"V\" urn=\"MAIN:1:POT\"/>"
            "<column name=\"current\" type=\"double\" unit=\"A\" urn=\"MAIN:1:CUR\"/></data-structure>"
            f"<sections><section type=\"DC\" job-type-short=\"CV\" job-type=\"Cyclic Voltammetry\" length=\"{rows}\" "
            "time-start=\"0\"><job-info><job-id>bench</job-id></job-info></section></sections>"
            "<csv type=\"data\"><![CDATA[\ntime;voltage;current\ns;V;A\nMAIN:1:TIME;MAIN:1:POT;MAIN:1:CUR\n"
            f"{lines}]]></csv></dataset>")


# The worker: the dataset read once, then batches of saves into a folder of
# its own.


def run_worker(element_file):
    from marlek_link import xml as mx

    dataset = mx.MXmlImporter().deserialize(pathlib.Path(element_file).read_bytes())
    if not hasattr(dataset, "get_row_count"):
        raise RuntimeError(f"the dataset could not be read: {dataset}")
    exporter = mx.MXmlExporter()

    def save(path):
        if error := exporter.save_as_file_standalone(dataset, path):
            raise RuntimeError(str(error))

    module_sides.serve_file_cases("marlek-save-bench-", ".xml", save)


# The driver.


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=500000, help="rows of the dataset")
    parser.add_argument("--saves", type=int, default=3, help="saves per batch")
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--element", help=argparse.SUPPRESS)
    module_sides.add_against_option(parser)
    options = parser.parse_args()
    if options.worker:
        run_worker(options.element)
        return

    cases = module_sides.file_cases()
    with tempfile.TemporaryDirectory(prefix="marlek-save-bench-") as folder:
        element = pathlib.Path(folder) / "dataset.xml"
        element.write_text(dataset_element(options.rows))
        workers = [module_sides.Worker(name, python, __file__, "--element", element)
                   for name, python in module_sides.builds(options)]
        samples = module_sides.sample_rounds(workers, cases, dict.fromkeys(cases, options.saves), options.rounds,
                                             module_sides.TimedSamples)
        size = os.path.getsize(element)

    print(f"Saves of a dataset of {options.rows} rows ({size / 1e6:.1f} MB as an element; {options.saves} saves"
          f" per batch, {options.rounds} rounds; milliseconds per save: median, minimum, maximum, CPU time)")
    module_sides.print_samples(workers, cases, samples)


if __name__ == "__main__":
    main()
