"""Reads the properties of one node of a flattened device tree."""
import struct


def node_properties(blob, path):
    """name -> bytes of the node at path ("/chosen"); None when missing."""
    magic, _, off_struct, off_strings = struct.unpack_from(">IIII", blob, 0)
    if magic != 0xD00DFEED:
        return None
    wanted = [part for part in path.split("/") if part]
    stack, found, offset = [], None, off_struct
    while True:
        (token,) = struct.unpack_from(">I", blob, offset)
        offset += 4
        if token == 1:                                  # begin node
            end = blob.index(b"\0", offset)
            stack.append(blob[offset:end].decode())
            offset = (end + 4) & ~3
            if stack[1:] == wanted:
                found = {}
        elif token == 2:                                # end node
            if stack[1:] == wanted:
                return found
            stack.pop()
        elif token == 3:                                # property
            length, name_offset = struct.unpack_from(">II", blob, offset)
            value = blob[offset + 8:offset + 8 + length]
            offset += 8 + ((length + 3) & ~3)
            if stack[1:] == wanted:
                name = blob[off_strings + name_offset:blob.index(b"\0", off_strings + name_offset)]
                found[name.decode()] = value
        elif token == 4:                                # no-op
            continue
        else:
            return found
