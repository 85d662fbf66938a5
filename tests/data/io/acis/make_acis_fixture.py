# Writes the solid-data fixtures: one cube body built by ezdxf's ACIS module,
# as inline SAT in a 2010 file and as SAB in the ACDSDATA section of a 2013
# file. Run once with /usr/bin/python3 (python3-ezdxf); the outputs are
# committed.
import ezdxf
from ezdxf.acis import api as acis
from ezdxf.render import forms

body = acis.body_from_mesh(forms.cube().translate(2, 3, 0))
for version, name in (("R2010", "cube_2010.dxf"), ("R2013", "cube_2013.dxf")):
    doc = ezdxf.new(version)
    solid = doc.modelspace().add_3dsolid()
    acis.export_dxf(solid, [body])
    doc.saveas(name)
