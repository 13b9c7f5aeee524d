"""The fake update agent (update_agent/agent.h) in a test prefix: registered under "Microsoft.Update.Session",
answering from a scenario the test writes. Wine's own agent cannot be used late-bound (its names are not
implemented), so every test of the patch page brings this one.

    agent = FakeUpdateAgent(self.wine)                 # copied into the prefix and registered
    agent.serve([update("KB1", size="12349.44", urls=["http://127.0.0.1:8000/kb1.exe"], auto=True)])
    ... scan in the program ...
    agent.names()      # the member names as the program asked for them, in order
    agent.live()       # automation objects the program still holds (0 once it has released them all)
"""

import json

import harness

DLL = "fake_update_agent.dll"
SEARCH_CRITERIA = "IsInstalled=0 and Type='Software'"


def update(title, description="", size="0", auto=False, urls=None, bundle=None):
    """One update as the agent describes it. size: bytes as a decimal text (sent as VT_DECIMAL, like the real
    agent). urls: the download addresses of the bundle's only member; bundle: the members' address lists, when
    a test needs another shape ([] for an empty bundle, [[]] for a member without content)."""
    if bundle is None:
        bundle = [list(urls) if urls is not None else [f"http://127.0.0.1/{title}.exe"]]
    return {
        "Title": title,
        "Description": description,
        "MaxDownloadSize": {"$decimal": str(size)},
        "AutoSelectOnWebSites": bool(auto),
        "BundledUpdates": [{"DownloadContents": [{"DownloadURL": u} for u in member]} for member in bundle],
    }


def error(code):
    """A member that fails with an agent error code, e.g. error(0x8024402C)."""
    return {"$error": f"0x{code:08X}"}


class FakeUpdateAgent:
    def __init__(self, prefix, folder=r"C:\xltest\agent"):
        self.prefix = prefix
        self.folder = folder.rstrip("\\")
        self.dll = self.folder + "\\" + DLL
        prefix.install(self.folder, {DLL: harness.built_file(DLL)})
        self.scenario_path = prefix.host_path(self.folder + r"\scenario.json")
        self.log_path = prefix.host_path(self.folder + r"\scenario.json.log")
        self.register()

    def register(self):
        self.prefix.wine("regsvr32", "/s", self.dll)

    def unregister(self):
        """No agent at all under the programmatic identifier, as on a machine without one."""
        self.prefix.wine("regsvr32", "/u", "/s", self.dll)

    def scenario(self, root):
        """The session object's JSON graph as it is; clears the log."""
        self.scenario_path.write_text(json.dumps(root, ensure_ascii=False, indent=1), encoding="utf-8")
        self.log_path.unlink(missing_ok=True)

    def serve(self, updates, search=None):
        """A session whose search finds `updates`; search=error(code) makes the search itself fail."""
        result = search if search is not None else {"Updates": updates}
        self.scenario({"CreateUpdateSearcher": {"Search": result}})

    def refuse(self, code):
        """Creating the session fails with `code`."""
        self.scenario(error(code))

    def log(self):
        if not self.log_path.exists():
            return []
        return self.log_path.read_text(encoding="utf-8").splitlines()

    def names(self):
        return [line[5:] for line in self.log() if line.startswith("name ")]

    def invocations(self):
        return [line[7:] for line in self.log() if line.startswith("invoke ")]

    def live(self):
        counts = [int(line[5:]) for line in self.log() if line.startswith("live ")]
        return counts[-1] if counts else None
