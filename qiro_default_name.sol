pelmora (highs): optimal solution; objective 0

Options
3
1
1
0
0
0
1
1
0
objno 0 0
