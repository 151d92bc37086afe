"""Stand-in of the host's `util.textutil`: text helpers called on the class."""


class StringMgr:
    @staticmethod
    def str_to_dict(text):
        """A tool's environment string "KEY=VALUE;KEY=VALUE" as a map. Values keep their blanks."""
        result = {}
        for entry in text.split(";"):
            if "=" in entry:
                key, value = entry.split("=", 1)
                result[key.strip()] = value
        return result
