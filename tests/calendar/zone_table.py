# Prints every (Windows name, IANA names) pair of CLDR's windowsZones.xml, one "windows<TAB>iana" a line.
import xml.etree.ElementTree as ET
root = ET.parse("/usr/share/unicode/cldr/common/supplemental/windowsZones.xml").getroot()
for m in root.iter("mapZone"):
    for zone in m.get("type").split():
        print(m.get("other") + "\t" + zone)
