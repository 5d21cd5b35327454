ASCII SPSS PORT FILE                    ASCII SPSS PORT FILE                    
ASCII SPSS PORT FILE                    ASCII SPSS PORT FILE                    
ASCII SPSS PORT FILE                    0000000000000000000000000000000000000000
0000000000000000000000000123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrst
uvwxyz .<(+|&[]!$*);^-/|,%_>?`:$@'="000000~-0000123456789000-()0{}\0000000000000
00000000000000000000000000000000000000000000000000000000SPSSPORTA8/202612316/061
5361E/GNU pspp 1.6.23J/x86_64-pc-linux-gnu45/5B/70/2/ID5/8/0/5/8/0/70/6/REGION5/
8/0/5/8/0/CJ/Region of residence70/3/SEX5/8/0/5/8/0/70/7/OPINION5/8/0/5/8/0/89/C
M/Opinion of the service7A/4/CITY1/A/0/1/A/0/D1/6/REGION3/1/5/North2/5/South3/4/
EastD1/3/SEX2/1/4/Male2/6/FemaleD1/7/OPINION6/1/9/Very poor2/4/Poor3/4/Fair4/4/G
ood5/9/Very good9/9/No answerF1/1/1/1/A/north     2/1/2/2/A/north     3/2/1/9/A/
south     4/2/2/3/A/south     5/3/1/4/A/east      6/3/2/5/A/east      7/1/1/2/A/
north     8/2/2/9/A/south     9/3/1/1/A/east      A/1/2/4/A/west      B/2/1/5/A/
west      C/3/2/3/A/north     ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ
