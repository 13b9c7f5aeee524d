"""The console program's progress under Wine: with standard error redirected (a pipe here, as a log or a fleet
tool has it) a long command writes one plain line per entry there while it runs; standard output and its JSON
hold none of it; --quiet writes none."""

import json

import harness
from test_cli import CliRun

ROOT = r"C:\xltest\progress"


class CliProgress(CliRun):
    def make_list(self):
        for name in ("a.tmp", "b.tmp"):
            path = self.wine.host_path(ROOT + "\\" + name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(b"x" * 100)
        listing = self.wine.host_path(r"C:\xltest\progress.edb")
        listing.write_bytes(f"{ROOT}\\*.tmp\r\n{ROOT}\\gone.bin\r\n".encode("utf-8-sig"))
        return r"C:\xltest\progress.edb"

    def test_redirected_standard_error_gets_a_line_per_entry_and_standard_output_stays_clean(self):
        status, out, err = self.cli("clean", "--list", self.make_list(), "--json")
        self.assertEqual(status, 0, err)
        document = json.loads(out)  # the one document, nothing before or after it
        self.assertEqual([e["path"] for e in document["result"]["entries"]], [f"{ROOT}\\*.tmp", f"{ROOT}\\gone.bin"])
        self.assertEqual(err.replace("\r\n", "\n"), f"[1/2] {ROOT}\\*.tmp\n[2/2] {ROOT}\\gone.bin\n")

        status, out, err = self.cli("clean", "--list", self.make_list(), "--quiet")
        self.assertEqual(status, 0)
        self.assertEqual(err, "")
        self.assertNotIn("[1/2]", out)


if __name__ == "__main__":
    harness.main()
