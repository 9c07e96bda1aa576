"""The symbol table of a linked ELF file, as arm-none-eabi-readelf lists it."""
import subprocess


def symbol_table(elf):
    """{name: (value, size, type)} of every symbol of elf."""
    out = subprocess.run(["arm-none-eabi-readelf", "-sW", elf], check=True,
                         capture_output=True, text=True).stdout
    table = {}
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[0][:-1].isdigit():
            table[fields[7]] = (int(fields[1], 16), int(fields[2]), fields[3])
    return table
