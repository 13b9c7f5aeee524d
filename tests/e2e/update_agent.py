"""The fake update agent (update_agent/agent.h) in a test prefix: registered under "Microsoft.Update.Session",
answering from a scenario the test writes. Wine's own agent cannot be used late-bound (its names are not
implemented), so every test of the patch page brings this one.

    agent = FakeUpdateAgent(self.wine)                 # copied into the prefix and registered
    agent.serve([update("KB1", size="12349.44", urls=["http://127.0.0.1:8000/kb1.exe"], auto=True)])
    ... scan in the program ...
    agent.names()      # the member names as the program asked for them, in order
    agent.live()       # automation objects the program still holds (0 once it has released them all)
    agent.copies()     # [(update, path, accepted)]: the files handed to CopyToCache
    agent.jobs()       # ["download KB1", "install KB1"]: what the agent's downloader and installer were asked

An update's metadata carries the SHA-256 of each of its files, as the real agent's does: give the bytes
(files={url: data}) and CopyToCache accepts exactly those bytes from the page; without them nothing matches.
"""

import hashlib
import json

import harness

DLL = "fake_update_agent.dll"
SEARCH_CRITERIA = "IsInstalled=0 and Type='Software'"


def update(title, description="", size="0", auto=False, urls=None, bundle=None, files=None, copy_error=None):
    """One update as the agent describes it. size: bytes as a decimal text (sent as VT_DECIMAL, like the real
    agent). urls: the download addresses of the bundle's only member; bundle: the members' address lists, when
    a test needs another shape ([] for an empty bundle, [[]] for a member without content). files: the bytes
    behind addresses, whose digests the metadata carries; copy_error: CopyToCache fails with this code."""
    if bundle is None:
        bundle = [list(urls) if urls is not None else [f"http://127.0.0.1/{title}.exe"]]
    files = files or {}

    def content(url):
        c = {"DownloadURL": url}
        if url in files:
            c["$sha256"] = hashlib.sha256(files[url]).hexdigest()
        return c

    def member(i, urls):
        m = {"Title": f"{title} member {i}", "DownloadContents": [content(u) for u in urls]}
        if copy_error is not None:
            m["CopyToCache"] = error(copy_error)
        return m

    return {
        "Title": title,
        "Description": description,
        "MaxDownloadSize": {"$decimal": str(size)},
        "AutoSelectOnWebSites": bool(auto),
        "BundledUpdates": [member(i, urls) for i, urls in enumerate(bundle)],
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

    def serve(self, updates, search=None, restart_pending=False, download=None, install=None):
        """A session whose search finds `updates`; search=error(code) makes the search itself fail.
        restart_pending: the machine waits for a restart (SystemInfo's RebootRequired). download, install: what
        the agent's downloader and installer answer ({"ResultCode": 4, "HResult": ...}; by default success)."""
        result = search if search is not None else {"Updates": updates}
        root = {"CreateUpdateSearcher": {"Search": result}, "$rebootRequired": bool(restart_pending)}
        if download is not None:
            root["$download"] = download
        if install is not None:
            root["$install"] = install
        self.scenario(root)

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

    def copies(self):
        """(update member, path, accepted) for every file handed to CopyToCache, in order."""
        out = []
        for line in self.log():
            if line.startswith("copytocache "):
                rest, verdict = line[len("copytocache "):].rsplit(" ", 1)
                out.append((rest, verdict == "accepted"))
        return out

    def jobs(self):
        return [line for line in self.log() if line.startswith(("download ", "install "))]

    def live(self):
        counts = [int(line[5:]) for line in self.log() if line.startswith("live ")]
        return counts[-1] if counts else None
