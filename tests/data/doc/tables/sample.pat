0, 0,0, 0,.25
; Hatch patterns, good and bad.
*brick2, Lower-case name
0, 0,0, 0,.25
90, 0,0, .25,.25, .25,-.25 ; a comment after the numbers

*LINE45
45, 0,0, 0,.125 ; a family without dashes
*ZEROSP
45,0,0,0,0
*FOUR
45,0,0,0
*GAPS,empty dash fields
0,0,0,0,.125,.1,,-.1,
*EMPTYFIRST
0,,0,0,.125
*NOFAMILIES
*Line45,again
0,0,0,0,.1
*BADNUM
0,0,0,0,.125,x
0,0,0,0,.125
*,nameless
0,0,0,0,.125
